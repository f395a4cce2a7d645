#pragma once
// Stands in for CreateEventW (auto-reset, initially clear), SetEvent and
// WaitForMultipleObjects (wait for any one, with a time-out or until a moment).
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class Event;
using EventHandle = Event*;

constexpr uint32_t kWaitTimeout = 0x102;  // no event was signalled in time
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

EventHandle CreateAutoResetEvent();
void DestroyEvent(EventHandle event);

// Safe to call from any thread, including a real-time audio callback: it
// allocates nothing and holds its locks only for a few instructions.
void SignalEvent(EventHandle event);

// Waits until one of the events is signalled, clears it and returns its index
// (the lowest signalled one wins); kWaitTimeout after timeoutMs (kInfinite
// from thread.h waits for ever); kWaitFailed for bad arguments.
uint32_t WaitForAnyEvent(const EventHandle* events, uint32_t count, uint32_t timeoutMs);

// Waits until event is signalled, clears it and returns true, or until
// MonotonicMicros() reaches deadline and returns false; ends within a
// fraction of a millisecond of deadline, not on the scheduler's tick.
bool WaitForEventUntil(EventHandle event, uint64_t deadline);

}  // namespace platform
