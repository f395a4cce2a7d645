#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace platform {

namespace {
struct Completion {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};
}  // namespace

// The completion record is shared with the running thread, so closing the
// handle of a thread that has not ended leaves nothing dangling.
struct ThreadState {
    std::shared_ptr<Completion> completion;
    std::thread thread;
};

ThreadHandle StartThread(ThreadProc proc, void* arg) {
    if (!proc) return nullptr;
    auto* state = new (std::nothrow) ThreadState;
    if (!state) return nullptr;
    try {
        state->completion = std::make_shared<Completion>();
        state->thread = std::thread([proc, arg, completion = state->completion] {
            proc(arg);
            std::lock_guard<std::mutex> hold(completion->mutex);
            completion->done = true;
            completion->ended.notify_all();
        });
    } catch (const std::exception&) {
        delete state;
        return nullptr;
    }
    return state;
}

bool WaitThread(ThreadHandle thread, uint32_t timeoutMs) {
    if (!thread) return false;
    Completion& c = *thread->completion;
    std::unique_lock<std::mutex> hold(c.mutex);
    if (timeoutMs == kInfinite) {
        c.ended.wait(hold, [&] { return c.done; });
        return true;
    }
    return c.ended.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return c.done; });
}

void CloseThread(ThreadHandle thread) {
    if (!thread) return;
    if (thread->thread.joinable()) {
        bool done;
        {
            std::lock_guard<std::mutex> hold(thread->completion->mutex);
            done = thread->completion->done;
        }
        // A finished thread is joined so its resources go at once; one that
        // still runs is let go and ends by itself.
        if (done && thread->thread.get_id() != std::this_thread::get_id())
            thread->thread.join();
        else
            thread->thread.detach();
    }
    delete thread;
}

}  // namespace platform
