#pragma once
// The time and waits that the engine's threads pace themselves with. Behind
// a virtual seam so the pacing can be driven by a clock that a test
// controls; a clock that overrides NowMicros and SleepMicros gets a matching
// WaitUntil (WaitEvent it overrides too: it waits on the monotonic clock).
#include <cstdint>

#include "platform/event.h"

using platform::kNoDeadline;

class EngineClock {
public:
    virtual ~EngineClock() = default;
    // Microseconds on the monotonic clock.
    virtual uint64_t NowMicros();
    // Waits us microseconds; nothing for 0 or less.
    virtual void SleepMicros(int64_t us);
    // Waits until NowMicros() reaches deadline: a wait toward a moment, so
    // what the caller did before it does not add up from wait to wait.
    virtual void WaitUntil(uint64_t deadline);
    // Waits until event is signalled (and clears it) or NowMicros() reaches
    // deadline; with kNoDeadline, for the event alone.
    virtual void WaitEvent(platform::EventHandle event, uint64_t deadline);
    // An event that a WaitEvent may wait for was just signalled (a clock
    // whose waits do not see the event by themselves looks again).
    virtual void EventSignalled() {}
    // Called first on each engine thread: a clock that moves only while its
    // threads wait counts the thread from here, not from its first wait.
    virtual void ThreadBegins() {}
};

// The clock that each engine takes when it is made: the platform's
// monotonic clock, unless UseEngineClock installed another.
EngineClock& SystemClock();
// Engines made from now on pace themselves with clock (which must outlive
// them), as a fuzzer does to run without real-time waits; null restores the
// platform's clock.
void UseEngineClock(EngineClock* clock);
