#pragma once
// Stands in for GetCurrentThreadId: a non-zero id of the calling thread.
#include <cstdint>

namespace platform {

uint32_t CurrentThreadId();

}  // namespace platform
