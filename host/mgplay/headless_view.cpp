#include "headless_view.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "progress_text.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

using Clock = std::chrono::steady_clock;

}  // namespace

Session::Outcome RunHeadless(Session& session) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    const auto every = terminal ? std::chrono::milliseconds(200) : std::chrono::milliseconds(1000);
    size_t shownLength = 0;
    auto due = Clock::now();
    Session::Outcome outcome = Session::Outcome::Opening;
    while (!g_interrupted) {
        outcome = session.Poll();
        if (outcome == Session::Outcome::Ended || outcome == Session::Outcome::Failed) break;
        if (outcome == Session::Outcome::Running && Clock::now() >= due) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (terminal && shownLength > 0) std::printf("\r%*s\r", static_cast<int>(shownLength), "");
    return outcome;
}
