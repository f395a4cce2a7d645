#include "platform/debug_output.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// There is no debugger output here, and standard error is the host's: the
// text goes there only when the host asks for it with
// TORVANE_MEDIAGRAPH_TRACE (any value but empty or 0). Each call is one
// write(2), so lines from several threads never interleave.

namespace platform {
namespace {

constexpr const char* kSwitch = "TORVANE_MEDIAGRAPH_TRACE";

bool TraceWanted() {
    const char* value = std::getenv(kSwitch);
    return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool SigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// A pipe whose reader has gone answers a write with SIGPIPE, which ends the
// process unless the host handles it. The signal is sent to the writing
// thread, so it is blocked here for the write, and the one the write raised
// is taken off again before the thread's mask is restored; one that was
// already waiting for the host is left alone.
void WriteAll(const char* text, size_t left) {
    sigset_t pipe, saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipe, &saved) != 0) return;
    const bool alreadyPending = SigpipePending();
    bool broken = false;
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) broken = true;
        if (n <= 0) break;
        text += n;
        left -= static_cast<size_t>(n);
    }
    if (broken && !alreadyPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void WriteDebugOutput(const char* text) {
    if (!text || !TraceWanted()) return;
    const int savedErrno = errno;
    WriteAll(text, std::strlen(text));
    errno = savedErrno;
}

}  // namespace platform
