#pragma once
// A wait that a posted command cuts short: the graph thread waits on it
// instead of sleeping, so a command is taken as soon as it is queued.
#include <cstdint>

#include "engine/engine_clock.h"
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

// The system clock, whose sleeps a signal cuts short: the render thread's
// pacing, so that a seek or a play ends a paused wait of ten intervals.
class WakeableClock final : public EngineClock {
public:
    explicit WakeableClock(WakeSignal& signal) : m_signal(signal) {}
    void SleepMicros(int64_t us) override { m_signal.WaitMicros(us); }

private:
    WakeSignal& m_signal;
};
