#include "engine/wake_signal.h"

#include <new>

WakeSignal::WakeSignal() : m_event(platform::CreateAutoResetEvent()) {
    if (!m_event) throw std::bad_alloc();
}

void WakeSignal::WaitMicros(int64_t us) {
    if (us <= 0) return;
    platform::WaitForAnyEvent(&m_event, 1, static_cast<uint32_t>(us / 1000));
}
