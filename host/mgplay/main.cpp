// mgplay: plays video and audio files on the Torvane MediaGraph engine, in
// a window or, without a display, on the terminal.
#include <SDL.h>
#include <unistd.h>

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
#include "trace_note.h"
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
        std::string detail;
        m_window = WindowView::Create(m_options.fullscreen, &detail);
        if (!m_window) {
            m_notices.Add("no display: playing without a window");
            TraceNote(detail);
        }
    }

    // The exit code: 0 when every file played, 1 when one failed, 128 plus
    // the signal's number when one interrupted.
    int PlayAll() {
        bool failed = false;
        const size_t count = m_options.files.size();
        for (size_t i = 0;;) {
            const Session::Outcome outcome = PlayOne(m_options.files[i]);
            if (outcome == Session::Outcome::Failed) failed = true;
            if (outcome == Session::Outcome::Quit) break;
            if (outcome == Session::Outcome::Interrupted) return 128 + InterruptSignal();
            if (outcome == Session::Outcome::Previous) {
                // Before the first file: the first again, or the last when
                // the list goes round.
                i = i > 0 ? i - 1 : (m_options.loop ? count - 1 : 0);
                continue;
            }
            if (++i < count) continue;
            // A list that failed throughout would loop for nothing.
            if (!m_options.loop || !m_played) break;
            i = 0;
        }
        return failed ? 1 : 0;
    }

private:
    Session::Outcome PlayOne(const std::string& file) {
        if (const std::string problem = FileProblem(file); !problem.empty()) {
            std::fprintf(stderr, "mgplay: cannot play %s: %s\n", file.c_str(), problem.c_str());
            return Session::Outcome::Failed;
        }
        PlayerCallback callback(m_window ? &m_window->Pictures() : nullptr, m_window ? &m_window->Target() : nullptr);
        Session session(callback, m_options, file, m_sound, [this, &file] { Started(file); });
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

    void Started(const std::string& file) {
        m_played = true;
        if (m_window && !m_window->Osd().Problem().empty()) {
            m_notices.Add("no on-screen display: " + m_window->Osd().Problem());
            TraceNote(m_window->Osd().Detail());
        }
        m_notices.Say();
        // The window's title names the file; a terminal is told in a line.
        if (isatty(STDOUT_FILENO) == 1) {
            std::printf("Playing: %s\n", file.c_str());
            std::fflush(stdout);
        }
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
        if (error.empty()) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The whole usage would bury the one line that says what was wrong.
        std::fprintf(stderr, "mgplay: %s (try --help)\n", error.c_str());
        return 2;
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
