#pragma once
// A wait that a posted command cuts short: the graph thread waits on it
// instead of sleeping, so a command is taken as soon as it is queued.
#include <cstdint>

#include "platform/event.h"

class WakeSignal {
public:
    // Throws std::bad_alloc when no event can be made, like any other part
    // of the engine that does not fit.
    WakeSignal();
    ~WakeSignal() { platform::DestroyEvent(m_event); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread.
    void Signal() { platform::SignalEvent(m_event); }
    // Waits until Signal or until us have passed, in whole milliseconds.
    void WaitMicros(int64_t us);

private:
    platform::EventHandle m_event;
};
