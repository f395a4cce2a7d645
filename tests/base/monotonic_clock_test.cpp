// The platform's monotonic clock and its wait until a moment: the wait never
// ends before the moment asked for, also when it is already past.
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

TEST(MonotonicClock, NeverGoesBack) {
    uint64_t last = platform::MonotonicMicros();
    for (int i = 0; i < 10000; ++i) {
        const uint64_t now = platform::MonotonicMicros();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(MonotonicClock, AWaitUntilAMomentNeverEndsBeforeIt) {
    // Short and long waits, and the stretches either side of a scheduler tick.
    for (const uint64_t wait : {0u, 1u, 50u, 400u, 999u, 1500u, 2100u, 16700u}) {
        const uint64_t deadline = platform::MonotonicMicros() + wait;
        platform::SleepUntilMicros(deadline);
        EXPECT_GE(platform::MonotonicMicros(), deadline) << wait << " us";
    }
}

TEST(MonotonicClock, AMomentAlreadyPastReturnsAtOnce) {
    const uint64_t now = platform::MonotonicMicros();
    // Bounded generously: a past moment must not turn into a long wait.
    platform::SleepUntilMicros(now > 5000000 ? now - 5000000 : 0);
    platform::SleepUntilMicros(0);
    EXPECT_LT(platform::MonotonicMicros() - now, 2000000u);
}

}  // namespace
