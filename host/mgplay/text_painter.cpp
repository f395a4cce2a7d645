/*
 * Draws a line of white text on a translucent black box, keeping the font and the rendered texture
 * between calls. Draw relies on Prepare, which reopens the font only for a new size and renders
 * only for a new text. If the library or the font fails to load, m_problem and m_detail say why
 * and later calls draw nothing.
 */
#include "text_painter.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer) : m_pRenderer(renderer) {
    m_bTtf = TTF_Init() == 0;
    if (!m_bTtf) {
        m_problem = "text drawing did not start";
        m_detail = std::string("TTF_Init: ") + TTF_GetError();
    }
}

TextPainter::~TextPainter() {
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    if (m_pFont) TTF_CloseFont(m_pFont);
    if (m_bTtf) TTF_Quit();
}

bool TextPainter::Prepare(const std::string& text, int points) {
    if (!m_bTtf) return false;
    if (!m_pFont || points != m_points) {
        if (m_pFont) TTF_CloseFont(m_pFont);
        m_pFont = TTF_OpenFont(kFontPath, points);
        m_points = m_pFont ? points : 0;
        // A texture made at the old size must not pass for the new one, even when the text is the
        // same.
        m_text.clear();
        if (!m_pFont) {
            m_problem = "its font, DejaVu Sans, is missing";
            m_detail = std::string(kFontPath) + ": " + TTF_GetError();
            m_bTtf = false;  // tried once: the font will not appear later
            return false;
        }
    }
    // The usual case while a text stays up: nothing is rendered again.
    if (m_pTexture && text == m_text) return true;
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    m_pTexture = nullptr;
    m_text.clear();
    SDL_Surface* surface = TTF_RenderUTF8_Blended(m_pFont, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return false;
    m_pTexture = SDL_CreateTextureFromSurface(m_pRenderer, surface);
    m_textWidth = surface->w;
    m_textHeight = surface->h;
    SDL_FreeSurface(surface);
    if (!m_pTexture) return false;
    m_text = text;
    return true;
}

void TextPainter::Draw(const std::string& text, int points, int x, int y, int width, int height) {
    if (text.empty() || !Prepare(text, points)) return;
    const int pad = points / 2;
    const int boxWidth = m_textWidth + 2 * pad, boxHeight = m_textHeight + pad;
    // A negative x asks for the centre, and the y passed in is ignored. At 20 points, text of 100
    // x 24 gets a pad of 10 and a box of 120 x 34, which a 640 x 480 area places at 260, 223.
    if (x < 0) {
        x = (width - boxWidth) / 2;
        y = (height - boxHeight) / 2;
    }
    const SDL_Rect box{x, y, boxWidth, boxHeight};
    const SDL_Rect letters{x + pad, y + pad / 2, m_textWidth, m_textHeight};
    // The fill's alpha of 170 counts only while blending is on; it is turned off afterwards so
    // that later fills are opaque.
    SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 170);
    SDL_RenderFillRect(m_pRenderer, &box);
    SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, &letters);
}
