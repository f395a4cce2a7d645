#pragma once
// A wait that a posted command cuts short: the graph thread waits on it
// instead of sleeping, so a command is taken as soon as it is queued.
#include <cstdint>

#include "platform/event.h"

class WakeSignal {
public:
    WakeSignal() : m_event(platform::CreateAutoResetEvent()) {}
    ~WakeSignal() { platform::DestroyEvent(m_event); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread.
    void Signal();
    // Waits until Signal or until us have passed. Without an event (its
    // creation failed) it only sleeps, as before there was one.
    void WaitMicros(int64_t us);

private:
    platform::EventHandle m_event;
};
