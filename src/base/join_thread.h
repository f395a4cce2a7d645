#pragma once
#include <cstdint>

#include "platform/thread.h"

// Waits up to timeoutMs for the thread, then closes the handle and clears it,
// whether the thread ended or not. A null or invalid handle is left alone.
// A caller that must not free what the thread uses waits with
// platform::WaitThread until it has ended before calling this.
void JoinThread(platform::ThreadHandle& thread, uint32_t timeoutMs);
