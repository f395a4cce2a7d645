/*
 * Takes the calling thread's id straight from Win32, without caching it.
 */
#include <windows.h>

#include "platform/thread_id.h"

namespace platform {

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace platform
