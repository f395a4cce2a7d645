#pragma once
// Stands in for GetTickCount and Sleep: a millisecond tick from a monotonic
// clock (wrapping at 2^32 like the original) and a millisecond sleep; and,
// for pacing pictures, the same monotonic clock in microseconds with a wait
// until a moment on it that ends within a fraction of a millisecond of it
// (the platform's high-resolution timer, not the scheduler's tick).
#include <cstdint>

namespace platform {

uint32_t TickCountMs();
void SleepMs(uint32_t milliseconds);

// Microseconds on the monotonic clock since an arbitrary origin; never wraps
// in practice.
uint64_t MonotonicMicros();
// A moment on MonotonicMicros() that never comes: a wait for it ends only
// when something wakes it.
constexpr uint64_t kNoDeadline = UINT64_MAX;
// Returns once MonotonicMicros() has reached deadline (at once when it has).
void SleepUntilMicros(uint64_t deadline);

}  // namespace platform
