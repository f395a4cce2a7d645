/*
 * Runs silent sound on the steady clock unless another clock has been set; waits sleep on a
 * condition variable until deadline or stop.
 */
#include "platform/sound_clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

class MonotonicClock final : public SoundClock {
public:
    uint64_t NowMicros() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
    void WaitUntil(uint64_t deadline, const std::atomic<bool>& stop) override {
        std::unique_lock<std::mutex> hold(m_mutex);
        const auto stopped = [&] { return stop.load(); };
        if (deadline == kNoDeadline) return m_woken.wait(hold, stopped);
        // Deadlines count from the steady clock's own epoch, as NowMicros does.
        const std::chrono::steady_clock::time_point until{std::chrono::microseconds(deadline)};
        m_woken.wait_until(hold, until, stopped);
    }
    void Wake() override {
        // With stop set before this call, the lock keeps the notify from falling between a
        // waiter's check of stop and its sleep.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_woken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
};

MonotonicClock g_monotonic;
std::atomic<SoundClock*> g_clock{nullptr};

}  // namespace

void SetSilentSoundClock(SoundClock* clock) { g_clock = clock; }

SoundClock& SilentSoundClock() {
    // Loaded once, so a concurrent set cannot make it null between test and use.
    SoundClock* clock = g_clock;
    return clock ? *clock : g_monotonic;
}

}  // namespace platform
