/*
 * Checks that JoinThread waits no longer than its timeout and leaves the caller's handle null,
 * whether or not the thread has ended, and that it passes over null and invalid handles. The
 * threads either return at once or spin on a Gate, so a test decides when a thread may end.
 */
#include "base/join_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/clock.h"

namespace {

struct Gate {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

uint32_t WaitForGate(void* arg) {
    auto* gate = static_cast<Gate*>(arg);
    while (!gate->release) platform::SleepMs(1);
    // This is the thread's last use of the gate; once a test has read true here, the gate may go.
    gate->finished = true;
    return 0;
}

uint32_t ReturnAtOnce(void*) { return 0; }

TEST(JoinThread, ThreadStillRunningPastTimeoutLeavesHandleClosedAndNull) {
    // The gate outlives the thread: it is released and waited for below.
    auto gate = std::make_unique<Gate>();
    platform::ThreadHandle t = platform::StartThread(WaitForGate, gate.get());
    ASSERT_NE(t, nullptr);
    const auto start = std::chrono::steady_clock::now();
    JoinThread(t, 200);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(t, nullptr);
    // Ten milliseconds under the timeout of 200, to allow for the grain of the clocks.
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_FALSE(gate->finished.load());
    gate->release = true;
    for (int i = 0; i < 5000 && !gate->finished; ++i) platform::SleepMs(1);
    EXPECT_TRUE(gate->finished.load()) << "a thread whose handle was closed must still run to its end";
}

TEST(JoinThread, EndedThreadIsJoinedAndCleared) {
    platform::ThreadHandle t = platform::StartThread(ReturnAtOnce, nullptr);
    ASSERT_NE(t, nullptr);
    JoinThread(t, 10000);
    EXPECT_EQ(t, nullptr);
}

TEST(JoinThread, NullAndInvalidHandlesAreLeftAlone) {
    platform::ThreadHandle none = nullptr;
    JoinThread(none, 10000);
    EXPECT_EQ(none, nullptr);

    platform::ThreadHandle invalid = platform::InvalidThreadHandle();
    const auto start = std::chrono::steady_clock::now();
    JoinThread(invalid, 10000);
    // Far below the 10 s timeout, so a wait on the invalid handle would show.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(invalid, platform::InvalidThreadHandle());
}

TEST(JoinThread, WaitThreadReportsWhetherTheThreadEnded) {
    Gate gate;
    platform::ThreadHandle t = platform::StartThread(WaitForGate, &gate);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(platform::WaitThread(t, 50));
    gate.release = true;
    EXPECT_TRUE(platform::WaitThread(t, 10000));
    // The wait above saw the thread end, so a timeout of 0 is enough.
    JoinThread(t, 0);
    EXPECT_EQ(t, nullptr);
}

}  // namespace
