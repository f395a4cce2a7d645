/*
 * Checks which thread a CriticalLock names as its owner and whether it keeps other threads out,
 * with ScopedLock guards doing the taking and leaving. The owner id and the hold are separate
 * facts: the id can read 0 while the lock is still held, so the nested test watches both.
 */
#include "base/critical_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/thread_id.h"

namespace {

TEST(CriticalLock, NestedGuardsClearOwnerAtInnerLeaveButStayHeld) {
    CriticalLock lock;
    EXPECT_EQ(lock.m_ownerThreadId.load(), 0u);
    std::atomic<bool> probeEntered{false};
    std::thread probe;
    {
        ScopedLock outer(&lock);
        EXPECT_EQ(lock.m_ownerThreadId.load(), platform::CurrentThreadId());
        {
            ScopedLock inner(&lock);
            EXPECT_EQ(lock.m_ownerThreadId.load(), platform::CurrentThreadId());
        }
        // The inner leave clears the id although the outer guard still holds.
        EXPECT_EQ(lock.m_ownerThreadId.load(), 0u);
        // The probe has to be another thread: the owner can enter again, as the inner guard just
        // did, and would learn nothing.
        probe = std::thread([&] {
            ScopedLock hold(&lock);
            probeEntered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(probeEntered.load()) << "another thread entered while the outer guard held the lock";
    }
    // Joined only after the outer guard's block, since the probe waits for that very lock.
    probe.join();
    EXPECT_TRUE(probeEntered.load());
    EXPECT_EQ(lock.m_ownerThreadId.load(), 0u);
}

TEST(CriticalLock, NullGuardNeitherBlocksNorFails) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        ScopedLock a(nullptr);
        ScopedLock b(nullptr);
        done = true;
    });
    t.join();
    EXPECT_TRUE(done.load());
}

TEST(CriticalLock, FreeLockDoesNotBlock) {
    CriticalLock lock;
    std::thread t([&] { ScopedLock hold(&lock); });
    t.join();
    ScopedLock hold(&lock);
    EXPECT_EQ(lock.m_ownerThreadId.load(), platform::CurrentThreadId());
}

}  // namespace
