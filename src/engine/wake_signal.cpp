/*
 * Ties an event to the clock it waits on, or throws without one.
 */
#include "engine/wake_signal.h"

#include <new>

WakeSignal::WakeSignal(platform::TimeSource& time) : m_time(time), m_event(platform::CreateAutoResetEvent()) {
    if (!m_event) throw std::bad_alloc();
}
