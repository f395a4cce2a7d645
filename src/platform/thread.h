#pragma once
// Stands in for CreateThread, WaitForSingleObject and CloseHandle on a thread:
// a thread that starts at once and a handle that can be waited for with a
// time-out and closed while the thread still runs.
#include <cstdint>

namespace platform {

struct ThreadState;
using ThreadHandle = ThreadState*;
using ThreadProc = uint32_t (*)(void* arg);

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Starts proc(arg) on a new thread; null when no thread could be created.
ThreadHandle StartThread(ThreadProc proc, void* arg);

// True once the thread has returned; false when timeoutMs passed first.
bool WaitThread(ThreadHandle thread, uint32_t timeoutMs);

// Gives up the handle. A thread that still runs goes on to its end by itself.
void CloseThread(ThreadHandle thread);

}  // namespace platform
