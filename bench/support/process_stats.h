#pragma once
// What a benchmark program measures about itself: CPU time, resident memory
// and a monotonic wall clock.
#include <cstdint>

namespace bench {

// User plus system CPU seconds of the whole process, all threads.
double CpuSeconds();
// Resident memory now and at its peak so far, in KiB (VmRSS, VmHWM).
int64_t ResidentKiB();
int64_t PeakResidentKiB();
// Monotonic seconds.
double NowSeconds();

}  // namespace bench
