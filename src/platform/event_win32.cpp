// An event handle here is the Win32 event handle itself.
#include <windows.h>

#include "platform/event.h"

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

}  // namespace platform
