#pragma once
// Playback in an SDL window: the pictures fitted to the window, a thin
// progress bar along the bottom, the state in the title and, for a moment
// after each control and while paused, on the picture; the keys and the
// mouse. Everything here runs on the main thread.
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "picture_handoff.h"
#include "session.h"
#include "target_size.h"
#include "text_painter.h"

class WindowView {
public:
    // A hidden window, shown once a file plays; or null, with SDL's reason
    // in *detail.
    static std::unique_ptr<WindowView> Create(bool fullscreen, std::string* detail);
    ~WindowView();
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    PictureHandOff& Pictures() { return m_pictures; }
    TargetSize& Target() { return m_target; }
    // The on-screen display's painter, which tells why it draws nothing.
    const TextPainter& Osd() const { return m_osd; }

    // Plays one file; returns once it ended or failed (Ended, Failed), or
    // the viewer skipped to the next file or quit (Next, Quit).
    Session::Outcome Run(Session& session);

private:
    WindowView(SDL_Window* window, SDL_Renderer* renderer, bool fullscreen);
    // Whether the event ends the file, and how.
    std::optional<Session::Outcome> HandleEvent(const SDL_Event& event, Session& session);
    std::optional<Session::Outcome> HandleKey(const SDL_KeyboardEvent& key, Session& session);
    void HandleClick(const SDL_MouseButtonEvent& button, Session& session);
    void ToggleFullscreen();
    bool Fullscreen() const;
    void Show();
    void FollowSourceSize();
    void UploadPicture();
    void Draw(const Session& session, const Status& status, bool hasVideo);

    SDL_Window* m_pWindow;
    SDL_Renderer* m_pRenderer;
    const bool m_bStartFullscreen;
    bool m_bShown = false;
    SDL_Rect m_windowed{0, 0, 0, 0};  // where the window stood before full screen
    SDL_Texture* m_pTexture = nullptr;
    Size m_textureSize;
    Picture m_picture;
    PictureHandOff m_pictures;
    TargetSize m_target;
    uint32_t m_sourceCount = 0;
    std::string m_title;
    TextPainter m_osd;
    TextPainter m_name;
    Uint32 m_osdUntil = 0;  // SDL ticks
};
