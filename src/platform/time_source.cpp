#include "platform/time_source.h"

namespace platform {

uint64_t TimeSource::NowMicros() { return MonotonicMicros(); }

void TimeSource::WaitUntil(uint64_t deadline) {
    if (deadline != kNoDeadline) SleepUntilMicros(deadline);
}

void TimeSource::WaitEvent(EventHandle event, uint64_t deadline) { WaitForEventUntil(event, deadline); }

TimeSource& MonotonicTime() {
    static TimeSource monotonic;
    return monotonic;
}

}  // namespace platform
