#include "engine/wake_signal.h"

#include <new>

WakeSignal::WakeSignal(EngineClock& clock) : m_clock(clock), m_event(platform::CreateAutoResetEvent()) {
    if (!m_event) throw std::bad_alloc();
}
