/*
 * Counts the cores in the process's affinity mask, or, when that call fails, takes the standard
 * library's hint, raising its possible 0 to 1.
 */
#include "core_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int CoreCount() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
