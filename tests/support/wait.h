#pragma once
// The one wait for something another thread brings about: pred is polled
// every few milliseconds until it holds; false once timeout has passed.
#include <chrono>
#include <functional>

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
