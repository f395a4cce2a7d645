#pragma once
// Text drawn over the picture with SDL2_ttf and the DejaVu font of Debian's
// fonts-dejavu-core: white letters on a translucent dark box.
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

class TextPainter {
public:
    // Without the font the painter draws nothing; Problem() says why in
    // plain words, Detail() in SDL_ttf's.
    explicit TextPainter(SDL_Renderer* renderer);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    const std::string& Problem() const { return m_problem; }
    const std::string& Detail() const { return m_detail; }

    // The text's box with its top left corner at (x, y), or, for x < 0,
    // centred in a drawable area of width by height.
    void Draw(const std::string& text, int points, int x, int y, int width, int height);

private:
    bool Prepare(const std::string& text, int points);

    SDL_Renderer* const m_pRenderer;
    bool m_bTtf = false;
    std::string m_problem;
    std::string m_detail;
    TTF_Font* m_pFont = nullptr;
    int m_points = 0;
    // The last text drawn, kept for the frames that show it again.
    std::string m_text;
    SDL_Texture* m_pTexture = nullptr;
    int m_textWidth = 0, m_textHeight = 0;
};
