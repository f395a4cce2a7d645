/*
 * Runs a session from the terminal in one loop, which checks for a signal, polls the session,
 * applies typed keys and then prints progress when it is due. The signal check comes first, so an
 * interrupt wins over whatever the session would report in that round.
 */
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
    // Due at once, so the first round that finds the session running prints without waiting out
    // the interval.
    auto due = Clock::now();
    Session::Outcome outcome = Session::Outcome::Opening;
    for (;;) {
        if (InterruptSignal()) {
            outcome = Session::Outcome::Interrupted;
            break;
        }
        outcome = session.Poll();
        if (outcome == Session::Outcome::Ended || outcome == Session::Outcome::Failed) break;
        bool changed = false;
        std::optional<Session::Outcome> ending;
        for (Action action : keys.Read(20)) {
            ending = Session::Ending(action);
            // An ending action drops the keys read after it in the same batch; those before it
            // have already been applied.
            if (ending) break;
            session.Do(action);
            changed = true;
        }
        if (ending) {
            outcome = *ending;
            break;
        }
        if (outcome == Session::Outcome::Running && (changed || Clock::now() >= due)) {
            const std::string line = ProgressLine(session.Current());
            if (terminal) {
                // Spaces cover what a longer line left behind.
                std::printf("\r%s%*s", line.c_str(), static_cast<int>(shownLength > line.size() ? shownLength - line.size() : 0), "");
                // The padding is not counted: a line of 27 characters after one of 30 prints 3
                // spaces and stores 27, as those columns are now blank.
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
