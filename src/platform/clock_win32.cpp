/*
 * Passes the millisecond tick and sleep straight to the Win32 calls.
 */
#include <windows.h>

#include "platform/clock.h"

namespace platform {

uint32_t TickCountMs() { return GetTickCount(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace platform
