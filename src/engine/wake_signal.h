#pragma once
// A wait that a posted command cuts short: the graph thread waits on it
// instead of sleeping, so a command is taken as soon as it is queued.
#include <cstdint>

#include "engine/engine_clock.h"
#include "platform/event.h"

class WakeSignal {
public:
    // Waits on clock, which must outlive it. Throws std::bad_alloc when no
    // event can be made, like any other part of the engine that does not fit.
    explicit WakeSignal(EngineClock& clock);
    ~WakeSignal() { platform::DestroyEvent(m_event); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread.
    void Signal() {
        platform::SignalEvent(m_event);
        m_clock.EventSignalled();
    }
    // Waits until Signal or until us have passed on the clock.
    void WaitMicros(int64_t us) { m_clock.WaitEvent(m_event, us); }

private:
    EngineClock& m_clock;
    platform::EventHandle m_event;
};
