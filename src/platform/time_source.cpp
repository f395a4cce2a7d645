/*
 * Waits on the monotonic clock by absolute microsecond deadlines; only WaitAnyEvent converts its
 * deadline to a relative millisecond time-out.
 */
#include "platform/time_source.h"

#include <algorithm>

#include "platform/thread.h"

namespace platform {

uint64_t TimeSource::NowMicros() { return MonotonicMicros(); }

void TimeSource::WaitUntil(uint64_t deadline) {
    if (deadline != kNoDeadline) SleepUntilMicros(deadline);
}

void TimeSource::WaitEvent(EventHandle event, uint64_t deadline) { WaitForEventUntil(event, deadline); }

uint32_t TimeSource::WaitAnyEvent(const EventHandle* events, uint32_t count, uint64_t deadline) {
    if (deadline == kNoDeadline) return WaitForAnyEvent(events, count, kInfinite);
    const uint64_t now = NowMicros();
    // Rounds up, since truncation would time out early: 1001 microseconds left become 2 ms.
    const uint64_t ms = deadline > now ? (deadline - now + 999) / 1000 : 0;
    // Stays below kInfinite, so a far deadline keeps a finite time-out.
    return WaitForAnyEvent(events, count, static_cast<uint32_t>(std::min<uint64_t>(ms, kInfinite - 1)));
}

TimeSource& MonotonicTime() {
    static TimeSource monotonic;
    return monotonic;
}

}  // namespace platform
