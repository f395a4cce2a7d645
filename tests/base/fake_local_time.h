#pragma once
// The time of day that the trace reads in these tests: this binary links its
// own platform::CurrentLocalTime in place of the clock's.
#include "platform/local_time.h"

void SetFakeLocalTime(const platform::LocalTime& time);
