#include "engine/wake_signal.h"

#include "platform/clock.h"

void WakeSignal::Signal() {
    if (m_event) platform::SignalEvent(m_event);
}

void WakeSignal::WaitMicros(int64_t us) {
    if (us <= 0) return;
    const auto ms = static_cast<uint32_t>(us / 1000);
    if (m_event)
        platform::WaitForAnyEvent(&m_event, 1, ms);
    else
        platform::SleepMs(ms);
}
