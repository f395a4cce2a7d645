#include "support/virtual_clock.h"

#include <chrono>

namespace {

// How often a wait for an event looks at it when nothing told the clock of
// a signal (EventSignalled).
constexpr auto kEventPoll = std::chrono::milliseconds(50);

// The index of the first of the events that was signalled, now cleared, or
// kWaitTimeout.
uint32_t TakeSignalled(const platform::EventHandle* events, uint32_t count) {
    return count > 0 ? platform::WaitForAnyEvent(events, count, 0) : platform::kWaitTimeout;
}

}  // namespace

// The clock a thread takes part in; it leaves it when the thread ends.
struct VirtualClockMembership {
    VirtualClock* clock = nullptr;
    ~VirtualClockMembership() {
        if (clock) clock->Leave();
    }
};

namespace {
thread_local VirtualClockMembership t_membership;
}  // namespace

uint64_t VirtualClock::NowMicros() { return m_now; }

void VirtualClock::WaitUntil(uint64_t deadline) { Await(deadline, nullptr, 0); }

void VirtualClock::WaitEvent(platform::EventHandle event, uint64_t deadline) { Await(deadline, &event, 1); }

uint32_t VirtualClock::WaitAnyEvent(const platform::EventHandle* events, uint32_t count, uint64_t deadline) {
    return Await(deadline, events, count);
}

// A thread whose event was signalled counts as busy from here on, not from
// when it wakes: the time must not move past the work the signal gave it.
void VirtualClock::EventSignalled() {
    std::lock_guard<std::mutex> hold(m_mutex);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        Waiter* waiter = it->second;
        waiter->signalled = TakeSignalled(waiter->events, waiter->count);
        if (waiter->signalled != platform::kWaitTimeout) {
            // Only the thread whose event came wakes: the others have
            // nothing new to look at.
            waiter->woken.notify_one();
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t VirtualClock::Await(uint64_t deadline, const platform::EventHandle* events, uint32_t count) {
    uint32_t signalled = TakeSignalled(events, count);
    if (signalled != platform::kWaitTimeout) return signalled;
    std::unique_lock<std::mutex> hold(m_mutex);
    TakePart();
    if (m_now >= deadline) return platform::kWaitTimeout;
    Waiter self;
    self.events = events;
    self.count = count;
    const auto waiting = m_waiting.emplace(deadline, &self);
    for (;;) {
        if (self.signalled != platform::kWaitTimeout) return self.signalled;
        MoveOnIfAllWait();
        if (m_now >= deadline) break;
        if (count == 0) {
            self.woken.wait(hold);
            continue;
        }
        // Looked at under the lock that EventSignalled takes after the
        // signal, so no signal goes unseen until the next poll.
        signalled = TakeSignalled(events, count);
        if (signalled != platform::kWaitTimeout) break;
        self.woken.wait_for(hold, kEventPoll);
    }
    m_waiting.erase(waiting);
    return signalled;
}

void VirtualClock::ThreadBegins() {
    std::lock_guard<std::mutex> hold(m_mutex);
    TakePart();
}

void VirtualClock::TakePart() {
    if (t_membership.clock == this) return;
    t_membership.clock = this;
    ++m_taking;
}

void VirtualClock::Leave() {
    std::lock_guard<std::mutex> hold(m_mutex);
    --m_taking;
    MoveOnIfAllWait();
}

void VirtualClock::MoveOnIfAllWait() {
    if (m_taking <= 0 || m_waiting.size() != static_cast<size_t>(m_taking)) return;
    const uint64_t next = m_waiting.begin()->first;
    if (next == platform::kNoDeadline) m_watch.notify_one();
    if (next <= m_now || next == platform::kNoDeadline) return;
    m_now = next;
    if (m_now >= m_watchUntil) m_watch.notify_one();
    for (auto it = m_waiting.begin(); it != m_waiting.end() && it->first <= m_now; ++it) it->second->woken.notify_one();
}

bool VirtualClock::Still() const {
    return m_taking > 0 && m_waiting.size() == static_cast<size_t>(m_taking) &&
           m_waiting.begin()->first == platform::kNoDeadline;
}

bool VirtualClock::WaitUntilOrStill(uint64_t until, std::chrono::milliseconds wallBound) {
    const auto wallEnd = std::chrono::steady_clock::now() + wallBound;
    std::unique_lock<std::mutex> hold(m_mutex);
    m_watchUntil = until;
    bool still = false;
    while (m_now < until && !(still = Still()))
        if (m_watch.wait_until(hold, wallEnd) == std::cv_status::timeout) break;
    m_watchUntil = platform::kNoDeadline;
    return still;
}
