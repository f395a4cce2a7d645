/*
 * Takes CPU time from getrusage, memory from the Linux /proc status file and wall time from the
 * steady clock.
 */
#include "process_stats.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// field comes without its colon; testing for ':' right after it keeps a longer name with the same
// start from matching. Gives -1 when the file does not open or no number is found.
int64_t StatusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int64_t value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            long long kib = 0;
            if (std::sscanf(line + length + 1, "%lld", &kib) == 1) value = kib;
            break;
        }
    }
    std::fclose(f);
    return value;
}

}  // namespace

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

int64_t ResidentKiB() { return StatusKiB("VmRSS"); }
int64_t PeakResidentKiB() { return StatusKiB("VmHWM"); }

// The clock's starting point is arbitrary, so only differences between two calls mean anything.
double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace bench
