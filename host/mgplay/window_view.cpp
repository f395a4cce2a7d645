#include "window_view.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "interrupt.h"
#include "progress_text.h"
#include "quiet_stderr.h"

namespace {

constexpr int kBarHeight = 4;       // drawable pixels
constexpr int kBarHitHeight = 24;   // window pixels along the bottom that seek when clicked
constexpr int kWheelVolumeStep = 5; // of 100
constexpr Uint32 kIdleRedrawMs = 100;
constexpr Uint32 kOsdMs = 1000;     // how long the display stays after a control

// Keeps a new window within the display, whatever the picture's size.
Size WindowSizeFor(Size source, SDL_Window* window) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable) != 0 || usable.w <= 0) return source;
    const Size box{usable.w * 9 / 10, usable.h * 9 / 10};
    if (source.width <= box.width && source.height <= box.height) return source;
    return FitInside(source, box);
}

// Text in proportion to the window, readable in a small one.
int TextPoints(int drawableHeight, int share) { return std::max(12, drawableHeight / share); }

}  // namespace

std::unique_ptr<WindowView> WindowView::Create(bool fullscreen, std::string* detail) {
    {
        // Drivers tried and refused on the way complain on their own.
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *detail = std::string("SDL video: ") + SDL_GetError();
            return nullptr;
        }
    }
    // Without a display SDL falls back to drivers that draw nowhere; only a
    // viewer who asks for one by name gets it.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        *detail = "SDL video: only its " + driver + " driver started";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow("mgplay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 360,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) {
        *detail = std::string("SDL window: ") + SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<WindowView>(new WindowView(window, renderer, fullscreen));
}

WindowView::WindowView(SDL_Window* window, SDL_Renderer* renderer, bool fullscreen)
    : m_pWindow(window), m_pRenderer(renderer), m_bStartFullscreen(fullscreen), m_osd(renderer), m_name(renderer) {}

WindowView::~WindowView() {
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    SDL_DestroyRenderer(m_pRenderer);
    SDL_DestroyWindow(m_pWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowView::Fullscreen() const { return (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void WindowView::ToggleFullscreen() {
    if (Fullscreen()) {
        SDL_SetWindowFullscreen(m_pWindow, 0);
        SDL_SetWindowSize(m_pWindow, m_windowed.w, m_windowed.h);
        SDL_SetWindowPosition(m_pWindow, m_windowed.x, m_windowed.y);
        return;
    }
    // Full screen is a window manager's to grant, and SDL takes it as
    // granted. Without one the window would keep its size while SDL drew
    // for the whole screen, so the window is first made as large as the
    // screen itself, which is all full screen is then.
    SDL_GetWindowPosition(m_pWindow, &m_windowed.x, &m_windowed.y);
    SDL_GetWindowSize(m_pWindow, &m_windowed.w, &m_windowed.h);
    SDL_Rect screen{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(m_pWindow), &screen) == 0 && screen.w > 0) {
        SDL_SetWindowPosition(m_pWindow, screen.x, screen.y);
        SDL_SetWindowSize(m_pWindow, screen.w, screen.h);
    }
    SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Only a file that plays shows the window, so one that fails flashes none.
void WindowView::Show() {
    if (m_bShown) return;
    m_bShown = true;
    SDL_ShowWindow(m_pWindow);
    if (m_bStartFullscreen) ToggleFullscreen();
}

std::optional<Session::Outcome> WindowView::HandleKey(const SDL_KeyboardEvent& key, Session& session) {
    const bool repeat = key.repeat != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    std::optional<Action> action;
    switch (key.keysym.sym) {
    case SDLK_q: return Session::Outcome::Quit;
    case SDLK_ESCAPE:
        // Out of full screen first, as in other players; a held key does
        // not go on to quit.
        if (repeat) break;
        if (!Fullscreen()) return Session::Outcome::Quit;
        ToggleFullscreen();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_GREATER: action = Action::Next; break;
    case SDLK_PERIOD: if (shift) action = Action::Next; break;
    case SDLK_LESS: action = Action::Previous; break;
    case SDLK_COMMA: if (shift) action = Action::Previous; break;
    case SDLK_SPACE: if (!repeat) action = Action::TogglePause; break;
    case SDLK_LEFT: action = Action::SeekBack; break;
    case SDLK_RIGHT: action = Action::SeekForward; break;
    case SDLK_PAGEDOWN: action = Action::SeekBackLong; break;
    case SDLK_PAGEUP: action = Action::SeekForwardLong; break;
    case SDLK_HOME: action = Action::Restart; break;
    case SDLK_UP:
    case SDLK_0: action = Action::VolumeUp; break;
    case SDLK_DOWN:
    case SDLK_9: action = Action::VolumeDown; break;
    case SDLK_m: if (!repeat) action = Action::Mute; break;
    case SDLK_f: if (!repeat) ToggleFullscreen(); break;
    default: return std::nullopt;
    }
    if (action) {
        if (const std::optional<Session::Outcome> ending = Session::Ending(*action)) return ending;
        session.Do(*action);
    }
    m_osdUntil = SDL_GetTicks() + kOsdMs;
    return std::nullopt;
}

void WindowView::HandleClick(const SDL_MouseButtonEvent& button, Session& session) {
    if (button.button != SDL_BUTTON_LEFT) return;
    if (button.clicks == 2) {
        ToggleFullscreen();
        return;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(m_pWindow, &width, &height);
    const Status status = session.Current();
    if (width <= 0 || button.y < height - kBarHitHeight || status.duration <= 0) return;
    session.SeekTo(status.duration * std::clamp(static_cast<double>(button.x) / width, 0.0, 1.0));
    m_osdUntil = SDL_GetTicks() + kOsdMs;
}

std::optional<Session::Outcome> WindowView::HandleEvent(const SDL_Event& event, Session& session) {
    switch (event.type) {
    case SDL_QUIT: return Session::Outcome::Quit;
    case SDL_KEYDOWN: return HandleKey(event.key, session);
    case SDL_MOUSEBUTTONDOWN: HandleClick(event.button, session); break;
    case SDL_MOUSEWHEEL: {
        const int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (y == 0) break;
        session.ChangeVolume(y > 0 ? kWheelVolumeStep : -kWheelVolumeStep);
        m_osdUntil = SDL_GetTicks() + kOsdMs;
        break;
    }
    default: break;
    }
    return std::nullopt;
}

// A new file's size (the picture's, or the sound-only area) sizes the window
// once; after that the viewer's own resizing rules.
void WindowView::FollowSourceSize() {
    const uint32_t count = m_target.SourceCount();
    if (count == m_sourceCount) return;
    m_sourceCount = count;
    if (Fullscreen()) return;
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

void WindowView::Draw(const Session& session, const Status& status, bool hasVideo) {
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
        // Sound without a picture: the file's name on the dark area.
        SDL_SetRenderDrawColor(m_pRenderer, 28, 34, 44, 255);
        SDL_RenderClear(m_pRenderer);
        const std::string name = std::filesystem::path(session.File()).filename().string();
        m_name.Draw(name, TextPoints(height, 12), -1, -1, width, height - kBarHeight);
    }
    const double done = status.duration > 0 ? std::clamp(status.position / status.duration, 0.0, 1.0) : 0.0;
    const SDL_Rect track{0, height - kBarHeight, width, kBarHeight};
    const SDL_Rect filled{0, height - kBarHeight, static_cast<int>(width * done), kBarHeight};
    SDL_SetRenderDrawColor(m_pRenderer, 70, 70, 70, 255);
    SDL_RenderFillRect(m_pRenderer, &track);
    SDL_SetRenderDrawColor(m_pRenderer, 230, 230, 230, 255);
    SDL_RenderFillRect(m_pRenderer, &filled);
    if (status.state == Paused || !SDL_TICKS_PASSED(SDL_GetTicks(), m_osdUntil)) {
        const int points = TextPoints(height, 24);
        m_osd.Draw(OsdLine(status), points, points / 2, points / 2, width, height);
    }
    SDL_RenderPresent(m_pRenderer);
}

Session::Outcome WindowView::Run(Session& session) {
    // Nothing of the file before shows while this one opens.
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    m_pTexture = nullptr;
    m_pictures.Take(&m_picture);
    m_osdUntil = 0;
    Uint32 lastDraw = 0;
    for (;;) {
        if (InterruptSignal()) return Session::Outcome::Interrupted;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 10)) {
            do {
                if (const std::optional<Session::Outcome> end = HandleEvent(event, session)) return *end;
            } while (SDL_PollEvent(&event));
        }
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(m_pRenderer, &width, &height);
        m_target.SetDrawable({width, height});
        const Session::Outcome outcome = session.Poll();
        if (outcome == Session::Outcome::Ended || outcome == Session::Outcome::Failed) return outcome;
        if (outcome != Session::Outcome::Running) continue;
        Show();
        FollowSourceSize();
        const bool fresh = m_pictures.Take(&m_picture);
        if (fresh) UploadPicture();
        const Status status = session.Current();
        const std::string title = WindowTitle(session.File(), status);
        if (title != m_title) {
            SDL_SetWindowTitle(m_pWindow, title.c_str());
            m_title = title;
        }
        if (fresh || SDL_GetTicks() - lastDraw >= kIdleRedrawMs) {
            Draw(session, status, session.HasVideo());
            lastDraw = SDL_GetTicks();
        }
    }
}
