#pragma once
// A time source for a silent output that only the test moves. Made moving
// with the work, it stands for a source that moves as fast as the work
// allows. It counts the waits on it, and tells the deadline of the one going
// on, so a test sees when the output's thread means to wake.
#include <condition_variable>
#include <mutex>

#include "platform/time_source.h"

class ManualSoundClock final : public platform::TimeSource {
public:
    explicit ManualSoundClock(bool movesWithWork = false) : m_movesWithWork(movesWithWork) {}

    uint64_t NowMicros() override {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_now;
    }
    void WaitUntil(uint64_t deadline) override { WaitEvent(nullptr, deadline); }
    void WaitEvent(platform::EventHandle event, uint64_t deadline) override {
        std::unique_lock<std::mutex> hold(m_mutex);
        ++m_waits;
        m_waitingFor = deadline;
        // Looked at under the lock that EventSignalled takes, so no signal
        // goes unseen.
        m_changed.wait(hold,
                       [&] { return m_now >= deadline || (event && platform::WaitForAnyEvent(&event, 1, 0) == 0); });
        m_waitingFor = kNotWaiting;
    }
    void EventSignalled() override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_changed.notify_all();
    }
    bool MovesWithWork() const override { return m_movesWithWork; }
    static constexpr uint64_t kNotWaiting = 0;
    uint64_t WaitingFor() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_waitingFor;
    }
    int Waits() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_waits;
    }
    void Advance(uint64_t micros) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_now += micros;
        m_changed.notify_all();
    }

private:
    const bool m_movesWithWork;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now = 1000000;
    uint64_t m_waitingFor = kNotWaiting;
    int m_waits = 0;
};
