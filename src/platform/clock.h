#pragma once
// Stands in for GetTickCount and Sleep: a millisecond tick from a monotonic
// clock (wrapping at 2^32 like the original) and a millisecond sleep.
#include <cstdint>

namespace platform {

uint32_t TickCountMs();
void SleepMs(uint32_t milliseconds);

}  // namespace platform
