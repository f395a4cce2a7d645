#include "base/critical_lock.h"

#include "platform/thread_id.h"

ScopedLock::ScopedLock(CriticalLock* lock) : m_pLock(lock) {
    if (!m_pLock) return;
    m_pLock->m_section.Enter();
    m_pLock->m_ownerThreadId.store(platform::CurrentThreadId(), std::memory_order_relaxed);
}

ScopedLock::~ScopedLock() {
    if (!m_pLock) return;
    // Cleared by every leave, nested ones included, while still held.
    m_pLock->m_ownerThreadId.store(0, std::memory_order_relaxed);
    m_pLock->m_section.Leave();
}
