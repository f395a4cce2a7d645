// A thread handle here is the Win32 thread handle itself.
#include <windows.h>

#include <new>

#include "platform/thread.h"

namespace platform {

namespace {

// The thread procedure of CreateThread is __stdcall and ours is not, so each
// thread starts in this trampoline, which owns the start record.
struct Start {
    ThreadProc proc;
    void* arg;
};

DWORD WINAPI Run(LPVOID param) {
    const Start start = *static_cast<Start*>(param);
    delete static_cast<Start*>(param);
    return start.proc(start.arg);
}

HANDLE Native(ThreadHandle thread) { return reinterpret_cast<HANDLE>(thread); }

}  // namespace

static_assert(sizeof(ThreadHandle) == sizeof(HANDLE));

ThreadHandle StartThread(ThreadProc proc, void* arg) {
    if (!proc) return nullptr;
    auto* start = new (std::nothrow) Start{proc, arg};
    if (!start) return nullptr;
    HANDLE thread = CreateThread(nullptr, 0, &Run, start, 0, nullptr);
    if (!thread) {
        delete start;
        return nullptr;
    }
    return reinterpret_cast<ThreadHandle>(thread);
}

bool WaitThread(ThreadHandle thread, uint32_t timeoutMs) {
    if (!thread) return false;
    return WaitForSingleObject(Native(thread), timeoutMs) == WAIT_OBJECT_0;
}

void CloseThread(ThreadHandle thread) {
    if (!thread) return;
    CloseHandle(Native(thread));
}

}  // namespace platform
