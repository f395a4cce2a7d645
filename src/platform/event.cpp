#include "platform/event.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "platform/thread.h"

namespace platform {

namespace {
// One per waiting thread, on its stack; each event it waits for points at it.
struct Waiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool signalled = false;
};
constexpr size_t kMaxWaitersPerEvent = 8;
constexpr uint32_t kMaxWaitEvents = 64;
}  // namespace

class Event {
public:
    void Signal() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_signalled = true;
        for (Waiter* w : m_waiters) {
            if (!w) continue;
            std::lock_guard<std::mutex> wake(w->mutex);
            w->signalled = true;
            w->woken.notify_one();
        }
    }
    bool TryConsume() {
        std::lock_guard<std::mutex> hold(m_mutex);
        const bool was = m_signalled;
        m_signalled = false;
        return was;
    }
    bool AddWaiter(Waiter* w) {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (Waiter*& slot : m_waiters)
            if (!slot) { slot = w; return true; }
        return false;
    }
    void RemoveWaiter(Waiter* w) {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (Waiter*& slot : m_waiters)
            if (slot == w) slot = nullptr;
    }

private:
    std::mutex m_mutex;
    bool m_signalled = false;
    std::array<Waiter*, kMaxWaitersPerEvent> m_waiters{};
};

EventHandle CreateAutoResetEvent() { return new (std::nothrow) Event; }

void DestroyEvent(EventHandle event) { delete event; }

void SignalEvent(EventHandle event) {
    if (event) event->Signal();
}

namespace {

using Moment = std::chrono::steady_clock::time_point;

bool Valid(const EventHandle* events, uint32_t count) {
    if (!events || count == 0 || count > kMaxWaitEvents) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!events[i]) return false;
    return true;
}

// The index of the first signalled event, now cleared, or kWaitTimeout.
uint32_t ConsumeFirst(const EventHandle* events, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (events[i]->TryConsume()) return i;
    return kWaitTimeout;
}

// Null deadline: for ever.
uint32_t WaitForAny(const EventHandle* events, uint32_t count, const Moment* deadline) {
    if (!Valid(events, count)) return kWaitFailed;

    Waiter waiter;
    uint32_t registered = 0;
    while (registered < count && events[registered]->AddWaiter(&waiter)) ++registered;
    auto unregister = [&] {
        for (uint32_t i = 0; i < registered; ++i) events[i]->RemoveWaiter(&waiter);
    };
    if (registered < count) {
        unregister();
        return kWaitFailed;
    }

    uint32_t result = kWaitTimeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(waiter.mutex);
            waiter.signalled = false;
        }
        // A signal that lands after this scan sets waiter.signalled, so the
        // wait below cannot miss it.
        result = ConsumeFirst(events, count);
        if (result != kWaitTimeout) break;

        std::unique_lock<std::mutex> hold(waiter.mutex);
        if (!deadline) {
            waiter.woken.wait(hold, [&] { return waiter.signalled; });
        } else if (!waiter.woken.wait_until(hold, *deadline, [&] { return waiter.signalled; })) {
            break;
        }
    }
    unregister();
    return result;
}

}  // namespace

uint32_t WaitForAnyEvent(const EventHandle* events, uint32_t count, uint32_t timeoutMs) {
    if (timeoutMs == kInfinite) return WaitForAny(events, count, nullptr);
    // A look, not a wait: an expired wait on the condition would still
    // sleep in the kernel.
    if (timeoutMs == 0) return Valid(events, count) ? ConsumeFirst(events, count) : kWaitFailed;
    const Moment deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return WaitForAny(events, count, &deadline);
}

bool WaitForEventUntil(EventHandle event, uint64_t deadline) {
    if (deadline == kNoDeadline) return WaitForAny(&event, 1, nullptr) == 0;
    // Placed on the steady clock from the distance to it, whichever epoch
    // the two clocks count from.
    const int64_t left = static_cast<int64_t>(deadline - MonotonicMicros());
    const Moment moment = std::chrono::steady_clock::now() + std::chrono::microseconds(left > 0 ? left : 0);
    return WaitForAny(&event, 1, &moment) == 0;
}

}  // namespace platform
