// mgplay: plays a video or audio file on the Torvane MediaGraph engine, in
// a window or, without a display, on the terminal.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

#include "headless_view.h"
#include "options.h"
#include "player_callback.h"
#include "progress_text.h"
#include "session.h"
#include "sound_probe.h"
#include "window_view.h"

namespace {

int ExitCodeFor(Session::Outcome outcome) { return outcome == Session::Outcome::Failed ? 1 : 0; }

// The window must exist before the engine does: SDL's set-up is not safe
// beside the engine opening its sound output on its own thread.
int Play(const Options& options) {
    PlaySilentlyWithoutSoundDevice();
    std::unique_ptr<WindowView> window;
    if (!options.headless) {
        std::string why;
        window = WindowView::Create(options.file, &why);
        if (!window) std::fprintf(stderr, "no display (%s): playing without a window\n", why.c_str());
    }
    PlayerCallback callback(window ? &window->Pictures() : nullptr, window ? &window->Target() : nullptr);
    Session session(callback, options);
    Session::Outcome outcome = Session::Outcome::Failed;
    if (session.Open()) outcome = window ? window->Run(session) : RunHeadless(session);
    if (outcome == Session::Outcome::Failed) {
        std::fprintf(stderr, "mgplay: %s\n", session.Failure().c_str());
    } else {
        std::printf("%s\n", ProgressLine(session.Current()).c_str());
    }
    return ExitCodeFor(outcome);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<Options> options = ParseOptions(argc, argv, &error);
    if (!options) {
        if (!error.empty()) std::fprintf(stderr, "mgplay: %s\n", error.c_str());
        std::fputs(kUsage, error.empty() ? stdout : stderr);
        return error.empty() ? 0 : 2;
    }
    const int code = Play(*options);
    SDL_Quit();
    return code;
}
