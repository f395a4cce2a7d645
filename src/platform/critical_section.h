#pragma once
// Stands in for a Win32 critical section: a re-entrant user-mode lock whose
// uncontended enter and leave make no kernel call.
#include <mutex>

namespace platform {

class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace platform
