/*
 * Narrows one GetLocalTime reading to its time of day, dropping the date.
 */
#include <windows.h>

#include "platform/local_time.h"

namespace platform {

LocalTime CurrentLocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace platform
