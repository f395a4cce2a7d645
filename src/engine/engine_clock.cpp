/*
 * Supplies the default clock, which waits on the platform's monotonic time, and the global pointer
 * through which another clock can replace it.
 */
#include "engine/engine_clock.h"

#include <atomic>

#include "platform/clock.h"

namespace {
std::atomic<EngineClock*> g_installed{nullptr};
}  // namespace

uint64_t EngineClock::NowMicros() { return platform::MonotonicMicros(); }

void EngineClock::SleepMicros(int64_t us) {
    // A negative wait would become an almost endless one unsigned.
    if (us <= 0) return;
    platform::SleepUntilMicros(platform::MonotonicMicros() + static_cast<uint64_t>(us));
}

void EngineClock::WaitUntil(uint64_t deadline) {
    // Read as signed, a passed deadline is negative: deadline 100 at time 130 gives -30, so
    // nothing waits.
    const int64_t left = static_cast<int64_t>(deadline - NowMicros());
    if (left > 0) SleepMicros(left);
}

void EngineClock::WaitEvent(platform::EventHandle event, uint64_t deadline) {
    platform::WaitForEventUntil(event, deadline);
}

EngineClock& SystemClock() {
    static EngineClock monotonic;
    // Loaded once, so the null test and the dereference use the same pointer.
    EngineClock* installed = g_installed.load();
    return installed ? *installed : monotonic;
}

void UseEngineClock(EngineClock* clock) { g_installed = clock; }
