#pragma once
// The time that an engine's threads and its silent sound output keep and
// wait on: the platform's monotonic clock, or one that a test or a fuzzer
// hands to the engine it makes, which hands it on to its sound output, so
// that all of them keep one time and none of them waits for real.
#include <cstdint>

#include "platform/clock.h"
#include "platform/event.h"

namespace platform {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Microseconds since an arbitrary origin.
    virtual uint64_t NowMicros();
    // Returns once NowMicros() has reached deadline (at once when it has;
    // never for kNoDeadline).
    virtual void WaitUntil(uint64_t deadline);
    // Waits until event is signalled (and clears it) or NowMicros() reaches
    // deadline; with kNoDeadline for the event alone.
    virtual void WaitEvent(EventHandle event, uint64_t deadline);
    // Waits until one of count events is signalled (and clears it), as
    // WaitForAnyEvent, or NowMicros() reaches deadline: the event's index,
    // or kWaitTimeout.
    virtual uint32_t WaitAnyEvent(const EventHandle* events, uint32_t count, uint64_t deadline);
    // Whoever signals an event that a WaitEvent may be waiting on says so
    // afterwards (Signal below): a source whose waits do not see the event
    // by themselves looks again.
    virtual void EventSignalled() {}
    // Called first on each thread that waits on it: a source that moves only
    // while its threads wait counts the thread from here, not from its first
    // wait.
    virtual void ThreadBegins() {}
    // A source that moves as fast as the work allows rather than by itself:
    // a sound output on it, once it passed a notification, takes nothing
    // more until the writer has answered it, or it would run past the sound
    // written.
    virtual bool MovesWithWork() const { return false; }

    // Signals event and tells the source so.
    void Signal(EventHandle event) {
        SignalEvent(event);
        EventSignalled();
    }
};

// The platform's monotonic clock; lives as long as the process.
TimeSource& MonotonicTime();

}  // namespace platform
