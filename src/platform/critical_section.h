#pragma once
// Stands in for a Win32 critical section: a re-entrant user-mode lock whose
// uncontended enter and leave make no kernel call. On Windows it is one
// (critical_section_win32.cpp), kept here as opaque storage so that callers
// need no <windows.h>.
#ifndef _WIN32
#include <mutex>
#endif

namespace platform {

class CriticalSection {
public:
#ifdef _WIN32
    CriticalSection();
    ~CriticalSection();
    void Enter();
    void Leave();
#else
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
#endif
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
#ifndef _WIN32
    CriticalSection() = default;
#endif

private:
#ifdef _WIN32
    // A CRITICAL_SECTION: 24 bytes on 32-bit Windows, 40 on 64-bit.
    alignas(void*) unsigned char m_section[sizeof(void*) == 4 ? 24 : 40];
#else
    std::recursive_mutex m_mutex;
#endif
};

}  // namespace platform
