#pragma once
// A re-entrant lock that records the thread that entered it last. Taken and
// left only through ScopedLock.
#include <atomic>
#include <cstdint>

#include "platform/critical_section.h"

struct CriticalLock {
    platform::CriticalSection m_section;
    // Written only by the holder; atomic so a reader on another thread (a
    // test, a debugger) never races with it.
    std::atomic<uint32_t> m_ownerThreadId{0};
};

class ScopedLock {
public:
    explicit ScopedLock(CriticalLock* lock);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalLock* m_pLock;
};
