/*
 * Checks what TraceDebug writes to standard error, when it writes at all, and that a standard
 * error nobody reads does no harm to the process or its signals. The time in the prefix comes from
 * SetFakeLocalTime. The switch is an environment variable shared by the whole process, so a test
 * that changes it has to set it back.
 */
#include "base/trace_debug.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "fake_local_time.h"

namespace {

constexpr const char* kTraceSwitch = "TORVANE_MEDIAGRAPH_TRACE";

// These tests read the trace, so they ask for it, before any thread exists.
const bool g_traceAsked = setenv(kTraceSwitch, "1", 1) == 0;

std::string Traced(const char* format, const char* arg) {
    testing::internal::CaptureStderr();
    TraceDebug(format, arg);
    return testing::internal::GetCapturedStderr();
}

// "HH:MM:SS:mmm " with each field in the range a time of day can have.
bool IsTimePrefix(const std::string& text) {
    // The length is checked first, as the prefix takes 13 characters and the indexes below reach
    // 12.
    if (text.size() < 13 || text[2] != ':' || text[5] != ':' || text[8] != ':' || text[12] != ' ') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 9, 10, 11})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // Only the tens digits are bounded; a 6 for the seconds lets a leap second's 60 through.
    return text[0] <= '2' && text[3] <= '5' && text[6] <= '6';
}

TEST(TraceDebug, PrefixIsTimeWithMillisecondsAndOneBlank) {
    ASSERT_TRUE(g_traceAsked);
    testing::internal::CaptureStderr();
    TraceDebug("%s:%d\n", "MediaGraph::Static_GraphThread", 292);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IsTimePrefix(out)) << out;
    // substr throws when its start lies past the end; the min turns a short output into a plain
    // mismatch.
    EXPECT_EQ(out.substr(std::min<size_t>(out.size(), 13)), "MediaGraph::Static_GraphThread:292\n");
    EXPECT_EQ(out.size(), 13u + std::string("MediaGraph::Static_GraphThread:292\n").size());
}

TEST(TraceDebug, PrefixFieldsAreHourMinuteSecondMillisecond) {
    struct Case {
        platform::LocalTime time;
        const char* prefix;
    } cases[] = {
        {{9, 5, 3, 7}, "09:05:03:007 "},
        {{21, 43, 17, 654}, "21:43:17:654 "},
        {{0, 0, 59, 999}, "00:00:59:999 "},
    };
    // Small values show the zero padding: 7 milliseconds must come out as 007, not 7.
    for (const Case& c : cases) {
        SetFakeLocalTime(c.time);
        EXPECT_EQ(Traced("%s", "x"), std::string(c.prefix) + "x");
    }
}

TEST(TraceDebug, LongMessageIsCutAt2000Characters) {
    const std::string message(3000, 'x');
    const std::string out = Traced("%s", message.c_str());
    // The limit counts the message alone, so the 13 characters of prefix come on top: 2013 in all.
    ASSERT_EQ(out.size(), 13u + 2000u);
    EXPECT_EQ(out.substr(13), std::string(2000, 'x'));
}

TEST(TraceDebug, AddsNoLineEndOfItsOwn) {
    const std::string out = Traced("%s", "abc");
    EXPECT_EQ(out.substr(13), "abc");
}

// Standard error is the host's: the trace is written there only when the
// switch asks for it.
TEST(TraceDebug, WrittenOnlyWhenTheSwitchAsks) {
    struct Case {
        const char* value;  // null: not set
        bool written;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        if (c.value) {
            setenv(kTraceSwitch, c.value, 1);
        } else {
            unsetenv(kTraceSwitch);
        }
        // 16 is the prefix of 13 and the three letters. The switch changes between calls, so each
        // call has to go by its present value.
        EXPECT_EQ(Traced("%s", "abc").size(), c.written ? 16u : 0u) << (c.value ? c.value : "not set");
    }
    setenv(kTraceSwitch, "1", 1);
}

// Standard error as the write end of a pipe whose reader has gone.
class ClosedPipeAsStderr {
public:
    ClosedPipeAsStderr() {
        // Anything still buffered must reach the real standard error before the descriptor is
        // swapped.
        std::fflush(stderr);
        int ends[2];
        m_ok = pipe(ends) == 0;
        m_saved = dup(STDERR_FILENO);
        if (!m_ok) return;
        // With no read end left, a write to the pipe fails with EPIPE and raises SIGPIPE.
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        // Descriptor 2 is now its own copy of the write end, so this one is no longer needed.
        close(ends[1]);
    }
    ~ClosedPipeAsStderr() {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    int m_saved = -1;
};

bool SigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool SigpipeBlocked() {
    sigset_t mask;
    // A null new set changes nothing and only reads the calling thread's mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

TEST(TraceDebug, ClosedPipeDoesNotEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            ClosedPipeAsStderr broken;
            if (!broken.ok()) std::_Exit(2);
            TraceDebug("%s:%d\n", "MediaGraph::VideoRenderThread", 635);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

std::atomic<int> g_sigpipes{0};
void CountSigpipe(int) { ++g_sigpipes; }

TEST(TraceDebug, ClosedPipeLeavesTheHostsSignalStateAsItWas) {
    struct sigaction counting {}, saved {};
    counting.sa_handler = CountSigpipe;
    sigemptyset(&counting.sa_mask);
    // The old action is kept in saved and put back at the end of the test.
    ASSERT_EQ(sigaction(SIGPIPE, &counting, &saved), 0);
    {
        ClosedPipeAsStderr broken;
        ASSERT_TRUE(broken.ok());
        TraceDebug("%s\n", "one");
        TraceDebug("%s\n", "two");
    }
    EXPECT_EQ(g_sigpipes.load(), 0) << "the host's handler saw the trace's signal";
    EXPECT_FALSE(SigpipePending());
    EXPECT_FALSE(SigpipeBlocked());

    // A signal of the host's own that waits while the host blocks it stays
    // waiting, and stays blocked.
    sigset_t pipeOnly, before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, &before), 0);
    // Aimed at this thread, where SIGPIPE is blocked, so it stays pending instead of running the
    // handler.
    ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
    {
        ClosedPipeAsStderr broken;
        ASSERT_TRUE(broken.ok());
        TraceDebug("%s\n", "three");
    }
    EXPECT_TRUE(SigpipePending());
    EXPECT_TRUE(SigpipeBlocked());
    const timespec now{0, 0};
    // Takes the pending signal without waiting. This has to precede the unblocking below, or the
    // counting handler would run and the last check would fail.
    EXPECT_EQ(sigtimedwait(&pipeOnly, nullptr, &now), SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(g_sigpipes.load(), 0);
}

}  // namespace
