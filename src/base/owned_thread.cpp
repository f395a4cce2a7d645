/*
 * Holds one thread handle from Start to Close; Join is Wait followed by Close.
 */
#include "base/owned_thread.h"

bool OwnedThread::Start(platform::ThreadProc proc, void* arg) {
    // A finished thread still keeps its handle, so starting again needs Join or Close first.
    if (m_handle) return false;
    m_handle = platform::StartThread(proc, arg);
    return m_handle != nullptr;
}

bool OwnedThread::Wait(uint32_t timeoutMs) { return m_handle && platform::WaitThread(m_handle, timeoutMs); }

void OwnedThread::Join(uint32_t timeoutMs) {
    Wait(timeoutMs);
    Close();
}

void OwnedThread::Close() {
    if (!m_handle) return;
    platform::CloseThread(m_handle);
    m_handle = nullptr;
}
