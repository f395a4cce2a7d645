/*
 * Ends a thread handle's life after a bounded wait whose result is dropped.
 */
#include "base/join_thread.h"

void JoinThread(platform::ThreadHandle& thread, uint32_t timeoutMs) {
    if (!thread || thread == platform::InvalidThreadHandle()) return;
    platform::WaitThread(thread, timeoutMs);
    platform::CloseThread(thread);
    thread = nullptr;
}
