#pragma once
// A silent-output clock that only the test moves: set for the object's life.
// Made waiting for the writer, it stands for a clock that moves as fast as
// the work allows. It counts the waits on it, and tells the deadline of the
// one going on, so a test sees when the output's thread means to wake.
#include <condition_variable>
#include <mutex>

#include "platform/sound_clock.h"

class ManualSoundClock final : public platform::SoundClock {
public:
    explicit ManualSoundClock(bool waitsForWriter = false) : m_waitsForWriter(waitsForWriter) {
        platform::SetSilentSoundClock(this);
    }
    ~ManualSoundClock() { platform::SetSilentSoundClock(nullptr); }

    uint64_t NowMicros() override {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_now;
    }
    void WaitUntil(uint64_t deadline, const std::atomic<bool>& stop) override {
        std::unique_lock<std::mutex> hold(m_mutex);
        ++m_waits;
        m_waitingFor = deadline;
        m_changed.wait(hold, [&] { return m_now >= deadline || stop.load(); });
        m_waitingFor = kNotWaiting;
    }
    void Wake() override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_changed.notify_all();
    }
    bool WaitsForWriter() override { return m_waitsForWriter; }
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
    const bool m_waitsForWriter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now = 1000000;
    uint64_t m_waitingFor = kNotWaiting;
    int m_waits = 0;
};
