// mgplay: plays video and audio files on the Torvane MediaGraph engine, in
// a window or, without a display, on the terminal.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_problem.h"
#include "headless_view.h"
#include "interrupt.h"
#include "options.h"
#include "player_callback.h"
#include "progress_text.h"
#include "session.h"
#include "sound_probe.h"
#include "window_view.h"

namespace {

// What the player noticed about the machine, said once the first file plays,
// so that a file that fails is answered with its reason alone.
class Notices {
public:
    void Add(std::string line) { m_lines.push_back(std::move(line)); }
    void Say() {
        for (const std::string& line : m_lines) std::fprintf(stderr, "%s\n", line.c_str());
        m_lines.clear();
    }

private:
    std::vector<std::string> m_lines;
};

class Player {
public:
    explicit Player(const Options& options) : m_options(options), m_sound{options.volume.value_or(100), options.mute} {}

    // The window must exist before an engine does: SDL's set-up is not safe
    // beside the engine opening its sound output on its own thread.
    void SetUp() {
        if (!FindSoundDeviceOrPlaySilently()) m_notices.Add("no sound device: playing silently");
        if (m_options.headless) return;
        std::string why;
        m_window = WindowView::Create(m_options.fullscreen, &why);
        if (!m_window) m_notices.Add("no display (" + why + "): playing without a window");
    }

    // The exit code: 0 when every file played, 1 when one failed, 128 plus
    // the signal's number when one interrupted.
    int PlayAll() {
        bool failed = false;
        do {
            for (const std::string& file : m_options.files) {
                const Session::Outcome outcome = PlayOne(file);
                if (outcome == Session::Outcome::Failed) failed = true;
                if (outcome == Session::Outcome::Quit) return failed ? 1 : 0;
                if (outcome == Session::Outcome::Interrupted) return 128 + InterruptSignal();
            }
            // A list that failed throughout would loop for nothing.
        } while (m_options.loop && m_played);
        return failed ? 1 : 0;
    }

private:
    Session::Outcome PlayOne(const std::string& file) {
        if (const std::string problem = FileProblem(file); !problem.empty()) {
            std::fprintf(stderr, "mgplay: cannot play %s: %s\n", file.c_str(), problem.c_str());
            return Session::Outcome::Failed;
        }
        PlayerCallback callback(m_window ? &m_window->Pictures() : nullptr, m_window ? &m_window->Target() : nullptr);
        Session session(callback, m_options, file, m_sound, [this] { Started(); });
        Session::Outcome outcome = Session::Outcome::Failed;
        if (session.Open()) outcome = m_window ? m_window->Run(session) : RunHeadless(session);
        if (outcome == Session::Outcome::Failed) {
            std::fprintf(stderr, "mgplay: %s\n", session.Failure().c_str());
        } else {
            std::printf("%s\n", ProgressLine(session.Current()).c_str());
            std::fflush(stdout);
        }
        return outcome;
    }

    void Started() {
        m_played = true;
        if (m_window && !m_window->TextProblem().empty()) {
            m_notices.Add("no on-screen display (" + m_window->TextProblem() + ")");
        }
        m_notices.Say();
    }

    const Options m_options;
    Sound m_sound;
    Notices m_notices;
    std::unique_ptr<WindowView> m_window;
    bool m_played = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<Options> options = ParseOptions(argc, argv, &error);
    if (!options) {
        if (!error.empty()) std::fprintf(stderr, "mgplay: %s\n", error.c_str());
        std::fputs(kUsage, error.empty() ? stdout : stderr);
        return error.empty() ? 0 : 2;
    }
    CatchInterrupts();
    int code = 0;
    {
        Player player(*options);
        player.SetUp();
        code = player.PlayAll();
    }
    SDL_Quit();
    return code;
}
