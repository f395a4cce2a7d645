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

// The process-wide clock over the platform tick; it holds no state.
EngineClock& SystemClock();
