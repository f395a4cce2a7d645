/*
 * Polls against a steady clock, testing pred before the deadline, so even a zero timeout tests it
 * once.
 */
#include "support/wait.h"

#include <thread>

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
