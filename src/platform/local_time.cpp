/*
 * Splits one reading of the system clock into local time of day; microseconds are cut, so 1999
 * gives 1 ms.
 */
#include "platform/local_time.h"

#include <sys/time.h>
#include <ctime>

namespace platform {

LocalTime CurrentLocalTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return LocalTime{parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_usec / 1000)};
}

}  // namespace platform
