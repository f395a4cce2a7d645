#include "headless_view.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "interrupt.h"
#include "progress_text.h"
#include "terminal_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Session::Outcome RunHeadless(Session& session) {
    // The terminal's settings are put back on the way out, a signal's
    // included.
    TerminalKeys keys;
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    const auto every = terminal ? std::chrono::milliseconds(200) : std::chrono::milliseconds(1000);
    size_t shownLength = 0;
    auto due = Clock::now();
    Session::Outcome outcome = Session::Outcome::Opening;
    while (outcome != Session::Outcome::Quit && outcome != Session::Outcome::Next) {
        if (InterruptSignal()) {
            outcome = Session::Outcome::Interrupted;
            break;
        }
        outcome = session.Poll();
        if (outcome == Session::Outcome::Ended || outcome == Session::Outcome::Failed) break;
        bool changed = false;
        for (Action action : keys.Read(20)) {
            if (action == Action::Quit) outcome = Session::Outcome::Quit;
            else if (action == Action::Next) outcome = Session::Outcome::Next;
            else session.Do(action);
            changed = true;
        }
        if (outcome == Session::Outcome::Running && (changed || Clock::now() >= due)) {
            const std::string line = ProgressLine(session.Current());
            if (terminal) {
                // Spaces cover what a longer line left behind.
                std::printf("\r%s%*s", line.c_str(), static_cast<int>(shownLength > line.size() ? shownLength - line.size() : 0), "");
                shownLength = line.size();
            } else {
                std::printf("%s\n", line.c_str());
            }
            std::fflush(stdout);
            due = Clock::now() + every;
        }
    }
    if (terminal && shownLength > 0) std::printf("\r%*s\r", static_cast<int>(shownLength), "");
    return outcome;
}
