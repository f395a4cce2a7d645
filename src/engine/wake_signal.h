#pragma once
// What an engine thread waits on for its work: whoever makes work for it
// (a command, a picture, room in a queue, a quit) signals it, so the thread
// sleeps until then or until the next moment it is due at, never in slices.
#include <cstdint>

#include "platform/event.h"
#include "platform/time_source.h"

using platform::kNoDeadline;

class WakeSignal {
public:
    // Waits on time, which must outlive it. Throws std::bad_alloc when no
    // event can be made, like any other part of the engine that does not fit.
    explicit WakeSignal(platform::TimeSource& time);
    ~WakeSignal() { platform::DestroyEvent(m_event); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread.
    void Signal() { m_time.Signal(m_event); }
    // Waits until Signal or until the clock reaches deadline (kNoDeadline:
    // until Signal). A Signal given while nobody waited ends the next wait.
    void WaitUntil(uint64_t deadline) { m_time.WaitEvent(m_event, deadline); }

private:
    platform::TimeSource& m_time;
    platform::EventHandle m_event;
};
