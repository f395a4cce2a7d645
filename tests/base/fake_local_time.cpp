#include "fake_local_time.h"

namespace {
// Set and read on the test's own thread only.
platform::LocalTime g_time{14, 3, 7, 45};
}  // namespace

void SetFakeLocalTime(const platform::LocalTime& time) { g_time = time; }

namespace platform {
LocalTime CurrentLocalTime() { return g_time; }
}  // namespace platform
