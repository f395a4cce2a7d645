#include <windows.h>

#include "platform/clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

uint32_t TickCountMs() { return GetTickCount(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

uint64_t MonotonicMicros() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    return ticks / frequency * 1000000u + ticks % frequency * 1000000u / frequency;
}

namespace {

// The last stretch of a wait is yielded away rather than slept: a timer
// ends on the scheduler's tick, which is coarser than the moment asked for.
constexpr uint64_t kYieldMicros = 1500;

// Sleeps about micros on a high-resolution waitable timer where the system
// has one (Windows 10 1803 on), else on an ordinary one.
void TimerSleep(uint64_t micros) {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(micros * 10);  // relative, in 100 ns
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    else
        Sleep(static_cast<DWORD>(micros / 1000));
    if (timer) CloseHandle(timer);
}

}  // namespace

void SleepUntilMicros(uint64_t deadline) {
    for (;;) {
        const uint64_t now = MonotonicMicros();
        if (now >= deadline) return;
        const uint64_t left = deadline - now;
        if (left > kYieldMicros)
            TimerSleep(left - kYieldMicros);
        else
            Sleep(0);
    }
}

}  // namespace platform
