#include "window_view.h"

#include <algorithm>
#include <cstdlib>

#include "progress_text.h"

namespace {

constexpr int kSeekStep = 5;     // seconds
constexpr int kVolumeStep = 10;  // of 100
constexpr int kBarHeight = 4;    // drawable pixels
constexpr Uint32 kIdleRedrawMs = 100;

// Keeps a new window within the display, whatever the picture's size.
Size WindowSizeFor(Size source, SDL_Window* window) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable) != 0 || usable.w <= 0) return source;
    const Size box{usable.w * 9 / 10, usable.h * 9 / 10};
    if (source.width <= box.width && source.height <= box.height) return source;
    return FitInside(source, box);
}

}  // namespace

std::unique_ptr<WindowView> WindowView::Create(const std::string& file, std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        return nullptr;
    }
    // Without a display SDL falls back to drivers that draw nowhere; only a
    // viewer who asks for one by name gets it.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        *why = "SDL found only its " + driver + " driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow("mgplay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 360,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) {
        *why = SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<WindowView>(new WindowView(file, window, renderer));
}

WindowView::WindowView(const std::string& file, SDL_Window* window, SDL_Renderer* renderer)
    : m_file(file), m_pWindow(window), m_pRenderer(renderer) {}

WindowView::~WindowView() {
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    SDL_DestroyRenderer(m_pRenderer);
    SDL_DestroyWindow(m_pWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowView::HandleEvent(const SDL_Event& event, Session& session) {
    if (event.type == SDL_QUIT) return false;
    if (event.type != SDL_KEYDOWN) return true;
    const bool repeat = event.key.repeat != 0;
    switch (event.key.keysym.sym) {
    case SDLK_q:
    case SDLK_ESCAPE: return false;
    case SDLK_SPACE: if (!repeat) session.TogglePause(); break;
    case SDLK_LEFT: session.SeekBy(-kSeekStep); break;
    case SDLK_RIGHT: session.SeekBy(kSeekStep); break;
    case SDLK_UP: session.ChangeVolume(kVolumeStep); break;
    case SDLK_DOWN: session.ChangeVolume(-kVolumeStep); break;
    case SDLK_m: if (!repeat) session.ToggleMute(); break;
    case SDLK_f:
        if (!repeat) {
            const bool full = (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(m_pWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        break;
    default: break;
    }
    return true;
}

// A new file's size (the picture's, or the sound-only area) sizes the window
// once; after that the viewer's own resizing rules.
void WindowView::FollowSourceSize() {
    const uint32_t count = m_target.SourceCount();
    if (count == m_sourceCount) return;
    m_sourceCount = count;
    if ((SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    const Size size = WindowSizeFor(m_target.Source(), m_pWindow);
    if (size == Size{}) return;
    SDL_SetWindowSize(m_pWindow, size.width, size.height);
    SDL_SetWindowPosition(m_pWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void WindowView::UploadPicture() {
    const Size size{m_picture.width, m_picture.height};
    if (!m_pTexture || size != m_textureSize) {
        if (m_pTexture) SDL_DestroyTexture(m_pTexture);
        m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, size.width,
                                       size.height);
        m_textureSize = m_pTexture ? size : Size{};
    }
    if (m_pTexture) SDL_UpdateTexture(m_pTexture, nullptr, m_picture.bgr.data(), m_picture.width * 3);
}

void WindowView::Draw(const Status& status, bool hasVideo) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_pRenderer, &width, &height);
    SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(m_pRenderer);
    if (hasVideo && m_pTexture) {
        // Fitted to the source's shape: the engine's width is rounded to a
        // multiple of 16, which must not stretch the picture.
        const Size source = m_target.Source() == Size{} ? m_textureSize : m_target.Source();
        const Size fitted = FitInside(source, {width, height});
        const SDL_Rect place{(width - fitted.width) / 2, (height - fitted.height) / 2, fitted.width, fitted.height};
        SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, &place);
    } else if (!hasVideo && status.duration > 0) {
        SDL_SetRenderDrawColor(m_pRenderer, 28, 34, 44, 255);  // the sound-only area
        SDL_RenderClear(m_pRenderer);
    }
    const double done = status.duration > 0 ? std::clamp(status.position / status.duration, 0.0, 1.0) : 0.0;
    const SDL_Rect track{0, height - kBarHeight, width, kBarHeight};
    const SDL_Rect filled{0, height - kBarHeight, static_cast<int>(width * done), kBarHeight};
    SDL_SetRenderDrawColor(m_pRenderer, 70, 70, 70, 255);
    SDL_RenderFillRect(m_pRenderer, &track);
    SDL_SetRenderDrawColor(m_pRenderer, 230, 230, 230, 255);
    SDL_RenderFillRect(m_pRenderer, &filled);
    SDL_RenderPresent(m_pRenderer);
}

Session::Outcome WindowView::Run(Session& session) {
    Uint32 lastDraw = 0;
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 10)) {
            do {
                if (!HandleEvent(event, session)) return Session::Outcome::Running;
            } while (SDL_PollEvent(&event));
        }
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(m_pRenderer, &width, &height);
        m_target.SetDrawable({width, height});
        const Session::Outcome outcome = session.Poll();
        if (outcome == Session::Outcome::Ended || outcome == Session::Outcome::Failed) return outcome;
        FollowSourceSize();
        const bool fresh = m_pictures.Take(&m_picture);
        if (fresh) UploadPicture();
        const Status status = session.Current();
        const std::string title = WindowTitle(m_file, status);
        if (title != m_title) {
            SDL_SetWindowTitle(m_pWindow, title.c_str());
            m_title = title;
        }
        if (fresh || SDL_GetTicks() - lastDraw >= kIdleRedrawMs) {
            Draw(status, outcome == Session::Outcome::Running && session.HasVideo());
            lastDraw = SDL_GetTicks();
        }
    }
}
