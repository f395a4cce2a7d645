/*
 * Runs the lock on a real CRITICAL_SECTION placed in the object's own bytes.
 */
#include <windows.h>

#include "platform/critical_section.h"

namespace platform {

namespace {
CRITICAL_SECTION* Section(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }
}  // namespace

CriticalSection::CriticalSection() {
    // The header spells the size out by hand, so a mismatch must stop the build before
    // initialization writes past m_section.
    static_assert(sizeof(m_section) == sizeof(CRITICAL_SECTION) && alignof(CriticalSection) >= alignof(CRITICAL_SECTION));
    InitializeCriticalSection(Section(m_section));
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(m_section)); }

void CriticalSection::Enter() { EnterCriticalSection(Section(m_section)); }

void CriticalSection::Leave() { LeaveCriticalSection(Section(m_section)); }

}  // namespace platform
