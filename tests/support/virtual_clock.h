#pragma once
// A time source for an engine's threads and its silent output that runs as
// fast as the work allows. Its time stands still while any thread that takes
// part is busy, and when all of them wait it moves straight to the earliest
// moment one of them waits for. A thread takes part from its first wait on
// it, or from ThreadBegins, until it ends. The silent output on it takes the
// sound as fast as the engine writes it. So an engine made on it plays as in
// real time, only without the waits: a picture is still shown when its sound
// is heard, a read that has failed for 2 s of engine time still ends the
// input. It must outlive every engine made on it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/time_source.h"

class VirtualClock final : public platform::TimeSource {
public:
    VirtualClock() = default;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Microseconds of the clock's own time, from 1 s at its making. Any
    // thread; reading it takes no part.
    uint64_t NowMicros() override;
    void WaitUntil(uint64_t deadline) override;
    void WaitEvent(platform::EventHandle event, uint64_t deadline) override;
    uint32_t WaitAnyEvent(const platform::EventHandle* events, uint32_t count, uint64_t deadline) override;
    void EventSignalled() override;
    void ThreadBegins() override;
    bool MovesWithWork() const override { return true; }

    // Called at the end of each thread that took part.
    void Leave();

    // For one thread that takes no part (a test's or a fuzzer's own), in
    // place of polling: waits until the time reaches until, or until every
    // thread that takes part waits without a deadline (then only something
    // from outside can move them: true), or for wallBound at most.
    bool WaitUntilOrStill(uint64_t until, std::chrono::milliseconds wallBound);

private:
    // Waits until the time reaches deadline or one of the count events is
    // signalled: its index, or kWaitTimeout.
    uint32_t Await(uint64_t deadline, const platform::EventHandle* events, uint32_t count);
    void TakePart();
    // Under m_mutex: when every thread that takes part waits, the time moves
    // to the earliest deadline (one that never comes leaves it).
    void MoveOnIfAllWait();
    // Under m_mutex: every thread that takes part waits without a deadline.
    bool Still() const;

    std::mutex m_mutex;
    // Moved under m_mutex; read without it.
    std::atomic<uint64_t> m_now{1000000};
    int m_taking = 0;  // threads that take part
    struct Waiter {
        std::condition_variable woken;
        // The ones it waits for, if any, and the one taken out of m_waiting
        // by EventSignalled.
        const platform::EventHandle* events = nullptr;
        uint32_t count = 0;
        uint32_t signalled = platform::kWaitTimeout;
    };
    // One per thread that waits, by its deadline (kNoDeadline: for an event
    // alone, which moves no time): only those whose moment came are woken,
    // so a thread whose deadline is the earliest moves the time on without a
    // switch to another.
    std::multimap<uint64_t, Waiter*> m_waiting;
    // The watcher of WaitUntilOrStill, woken when the time reaches
    // m_watchUntil or all stand still.
    std::condition_variable m_watch;
    uint64_t m_watchUntil = platform::kNoDeadline;
};
