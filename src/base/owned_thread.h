#pragma once
// The one owner of a thread handle. An empty owner is the only "no thread":
// a failed Start leaves it empty, and Join and Close empty it again.
#include <cstdint>

#include "platform/thread.h"

class OwnedThread {
public:
    OwnedThread() = default;
    // Gives up a handle still held; its thread runs on to its end by itself.
    ~OwnedThread() { Close(); }
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Starts proc(arg) on a new thread; false when none could be made, or
    // when this owner already holds one (which it keeps).
    bool Start(platform::ThreadProc proc, void* arg);
    bool Held() const { return m_handle != nullptr; }
    // True once the thread has returned; false after timeoutMs, or when no
    // thread is held.
    bool Wait(uint32_t timeoutMs);
    // Waits up to timeoutMs, then gives up the handle whether the thread ended
    // or not. A caller that must not free what the thread uses waits with
    // Wait until it has ended first.
    void Join(uint32_t timeoutMs);
    void Close();

private:
    platform::ThreadHandle m_handle = nullptr;
};
