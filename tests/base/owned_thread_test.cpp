/*
 * Checks OwnedThread through its whole life: Start takes a procedure only when the owner is empty,
 * Wait reports an end without giving the thread up, and Join empties the owner even when its
 * timeout runs out. Threads that must stay running spin on a Gate until the test releases them.
 */
#include "base/owned_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/clock.h"
#include "support/wait.h"

namespace {

struct Gate {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

uint32_t WaitForGate(void* arg) {
    auto* gate = static_cast<Gate*>(arg);
    while (!gate->release) platform::SleepMs(1);
    // Set last, after which the thread no longer touches the gate.
    gate->finished = true;
    return 0;
}

uint32_t ReturnAtOnce(void*) { return 0; }

TEST(OwnedThread, ThreadStillRunningPastTimeoutLeavesTheOwnerEmpty) {
    // The gate outlives the thread: it is released and waited for below.
    auto gate = std::make_unique<Gate>();
    OwnedThread t;
    ASSERT_TRUE(t.Start(WaitForGate, gate.get()));
    ASSERT_TRUE(t.Held());
    const auto start = std::chrono::steady_clock::now();
    t.Join(200);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(t.Held());
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_FALSE(gate->finished.load());
    gate->release = true;
    EXPECT_TRUE(WaitUntil([&] { return gate->finished.load(); }, std::chrono::seconds(5))) << "a thread whose handle was closed must still run to its end";
}

TEST(OwnedThread, EndedThreadIsJoinedAndCleared) {
    OwnedThread t;
    ASSERT_TRUE(t.Start(ReturnAtOnce, nullptr));
    t.Join(10000);
    EXPECT_FALSE(t.Held());
}

TEST(OwnedThread, AnEmptyOwnerIsLeftAloneAndWaitsForNothing) {
    OwnedThread none;
    const auto start = std::chrono::steady_clock::now();
    // An empty owner answers false, just as a timeout does; only the elapsed time below tells the
    // two apart.
    EXPECT_FALSE(none.Wait(10000));
    none.Join(10000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(none.Held());
}

TEST(OwnedThread, StartRefusesNoProcedureAndKeepsAThreadAlreadyHeld) {
    OwnedThread t;
    EXPECT_FALSE(t.Start(nullptr, nullptr));
    EXPECT_FALSE(t.Held());
    Gate gate;
    ASSERT_TRUE(t.Start(WaitForGate, &gate));
    // A refused Start must not replace the held thread, or the gate's thread would have no one to
    // join it.
    EXPECT_FALSE(t.Start(ReturnAtOnce, nullptr));
    EXPECT_TRUE(t.Held());
    // The release has to come before the join, which has no timeout and would otherwise never
    // return.
    gate.release = true;
    t.Join(platform::kInfinite);
    EXPECT_TRUE(gate.finished.load()) << "the first thread is the one waited for";
}

TEST(OwnedThread, WaitReportsWhetherTheThreadEnded) {
    Gate gate;
    OwnedThread t;
    ASSERT_TRUE(t.Start(WaitForGate, &gate));
    EXPECT_FALSE(t.Wait(50));
    gate.release = true;
    EXPECT_TRUE(t.Wait(10000));
    t.Join(0);
    EXPECT_FALSE(t.Held());
}

}  // namespace
