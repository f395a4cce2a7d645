#include "engine/engine_clock.h"

#include <atomic>

#include "platform/clock.h"

namespace {
std::atomic<EngineClock*> g_installed{nullptr};
}  // namespace

uint64_t EngineClock::NowMicros() { return static_cast<uint64_t>(platform::TickCountMs()) * 1000u; }

void EngineClock::SleepMicros(int64_t us) {
    // A negative wait would become an almost endless one in 32 bits.
    if (us <= 0) return;
    platform::SleepMs(static_cast<uint32_t>(us / 1000));
}

EngineClock& SystemClock() {
    static EngineClock tick;
    EngineClock* installed = g_installed.load();
    return installed ? *installed : tick;
}

void UseEngineClock(EngineClock* clock) { g_installed = clock; }
