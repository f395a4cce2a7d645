#pragma once
// The tick and sleep that the engine's threads pace themselves with. Behind a
// virtual seam so the pacing arithmetic can be driven by a clock that a test
// controls.
#include <cstdint>

class EngineClock {
public:
    virtual ~EngineClock() = default;
    // The millisecond tick times 1000; wraps with the tick.
    virtual uint64_t NowMicros();
    // Sleeps whole milliseconds: us / 1000, truncated toward zero.
    virtual void SleepMicros(int64_t us);
};

// The clock that each engine takes when it is made: the platform tick,
// unless UseEngineClock installed another.
EngineClock& SystemClock();
// Engines made from now on pace themselves with clock (which must outlive
// them), as a fuzzer does to run without real-time waits; null restores the
// platform tick.
void UseEngineClock(EngineClock* clock);
