#pragma once
// Playback in an SDL window: the pictures fitted to the window, a thin
// progress bar along the bottom, the state in the title, and the keys.
// Everything here runs on the main thread.
#include <SDL.h>

#include <memory>
#include <string>

#include "picture_handoff.h"
#include "session.h"
#include "target_size.h"

class WindowView {
public:
    // A window, or null with the reason in *why (no display, for one).
    static std::unique_ptr<WindowView> Create(const std::string& file, std::string* why);
    ~WindowView();
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    PictureHandOff& Pictures() { return m_pictures; }
    TargetSize& Target() { return m_target; }

    // Returns once playback ended or failed (Ended, Failed), or the viewer
    // quit (Running).
    Session::Outcome Run(Session& session);

private:
    WindowView(const std::string& file, SDL_Window* window, SDL_Renderer* renderer);
    bool HandleEvent(const SDL_Event& event, Session& session);  // false: quit
    void FollowSourceSize();
    void UploadPicture();
    void Draw(const Status& status, bool hasVideo);

    const std::string m_file;
    SDL_Window* m_pWindow;
    SDL_Renderer* m_pRenderer;
    SDL_Texture* m_pTexture = nullptr;
    Size m_textureSize;
    Picture m_picture;
    PictureHandOff m_pictures;
    TargetSize m_target;
    uint32_t m_sourceCount = 0;
    std::string m_title;
};
