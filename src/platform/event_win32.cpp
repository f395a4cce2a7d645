// An event handle here is the Win32 event handle itself.
#include <windows.h>

#include <algorithm>

#include "platform/event.h"

#include "platform/clock.h"

namespace platform {

static_assert(sizeof(EventHandle) == sizeof(HANDLE));
static_assert(kWaitTimeout == WAIT_TIMEOUT && kWaitFailed == WAIT_FAILED);

EventHandle CreateAutoResetEvent() {
    return reinterpret_cast<EventHandle>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

void DestroyEvent(EventHandle event) {
    if (event) CloseHandle(reinterpret_cast<HANDLE>(event));
}

void SignalEvent(EventHandle event) {
    if (event) SetEvent(reinterpret_cast<HANDLE>(event));
}

uint32_t WaitForAnyEvent(const EventHandle* events, uint32_t count, uint32_t timeoutMs) {
    if (!events || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
    for (uint32_t i = 0; i < count; ++i)
        if (!events[i]) return kWaitFailed;
    const DWORD r = WaitForMultipleObjects(count, reinterpret_cast<const HANDLE*>(events), FALSE, timeoutMs);
    if (r < WAIT_OBJECT_0 + count) return r - WAIT_OBJECT_0;
    return r == WAIT_TIMEOUT ? kWaitTimeout : kWaitFailed;
}

// The event wait counts whole milliseconds; the last fraction of one is
// slept on the high-resolution timer (an event then waits that long).
bool WaitForEventUntil(EventHandle event, uint64_t deadline) {
    if (!event) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(event);
    for (;;) {
        const uint64_t now = MonotonicMicros();
        if (now >= deadline) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD ms = deadline == kNoDeadline
                             ? INFINITE
                             : static_cast<DWORD>(std::min<uint64_t>((deadline - now) / 1000, INFINITE - 1));
        if (ms == 0) {
            SleepUntilMicros(deadline);
            continue;
        }
        if (WaitForSingleObject(handle, ms) == WAIT_OBJECT_0) return true;
    }
}

}  // namespace platform
