#pragma once
// Stands in for GetLocalTime: the wall-clock time of day with milliseconds.

namespace platform {

struct LocalTime {
    int hour;
    int minute;
    int second;
    int millisecond;
};

LocalTime CurrentLocalTime();

}  // namespace platform
