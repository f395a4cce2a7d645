// The render thread's sleep between pictures, through a clock the test owns.
#include <gtest/gtest.h>

#include <vector>

#include "engine/frame_pacing.h"

namespace {

// Every step "takes" stepUs of clock time; sleeps are recorded, not slept.
class FakeClock : public EngineClock {
public:
    explicit FakeClock(uint64_t start) : m_now(start) {}
    uint64_t NowMicros() override { return m_now; }
    void SleepMicros(int64_t us) override {
        m_sleeps.push_back(us);
        m_now += static_cast<uint64_t>(us);
    }
    void Advance(uint64_t us) { m_now += us; }
    const std::vector<int64_t>& sleeps() const { return m_sleeps; }

private:
    uint64_t m_now;
    std::vector<int64_t> m_sleeps;
};

struct PaceCase {
    const char* name;
    double fps;
    GraphState state;
    bool reuse;
    double audioClock;
    double videoClock;
    int framesSinceFlush;
    int64_t expectedSleepUs;  // -1: no sleep at all
};

// Each step took 5 ms since the last sleep ended.
constexpr uint64_t kStepUs = 5000;

const PaceCase kCases[] = {
    {"SoundAheadALittleHalvesTheWait", 25, Playing, false, 10.3, 10.0, 50, 17500},
    {"SoundAheadHalfASecondSkipsTheWait", 25, Playing, false, 10.6, 10.0, 50, -1},
    {"PictureAheadALittleWaitsAQuarterMore", 25, Playing, false, 10.0, 10.3, 50, 43750},
    {"PictureAheadHalfASecondWaitsHalfMore", 25, Playing, false, 10.0, 10.7, 50, 52500},
    {"SmallLeadLeavesTheWait", 25, Playing, false, 10.0, 10.15, 50, 35000},
    {"NoSoundClockYetLeavesTheWait", 25, Playing, false, 0.0, 3.0, 50, 35000},
    {"PausedWaitsTenIntervals", 25, Paused, true, 10.0, 10.0, 50, 400000},
    {"StoppedWaitsTenIntervals", 25, Stopped, true, 10.0, 10.0, 50, 400000},
    {"ASecondOrMoreIsCapped", 10, Paused, true, 10.0, 10.0, 50, 900000},
    {"JustUnderASecondIsSleptInFull", 12, Paused, true, 10.0, 10.0, 50, 833333},
    {"FirstPicturesAfterAFlushStepTenMs", 25, Playing, false, 10.0, 12.0, 2, 10000},
    {"FirstPicturesWhilePausedStepTenMs", 25, Paused, true, 10.0, 10.0, 0, 10000},
};

class PaceFrameBands : public testing::TestWithParam<PaceCase> {};

TEST_P(PaceFrameBands, SleepsTheBandsWait) {
    const PaceCase& c = GetParam();
    FakeClock clock(1000000);
    uint64_t lastTick = clock.NowMicros();
    clock.Advance(kStepUs);
    const FramePacing in{1000000.0 / c.fps, c.reuse,      c.state, true,
                         c.audioClock,      c.videoClock, c.framesSinceFlush};
    PaceFrame(in, &lastTick, clock);
    if (c.expectedSleepUs < 0) {
        EXPECT_TRUE(clock.sleeps().empty());
    } else {
        ASSERT_EQ(clock.sleeps().size(), 1u);
        EXPECT_EQ(clock.sleeps()[0], c.expectedSleepUs);
    }
    // The next step measures from the end of this sleep.
    EXPECT_EQ(lastTick, clock.NowMicros());
}

INSTANTIATE_TEST_SUITE_P(Examples, PaceFrameBands, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

TEST(PaceFrame, WithoutVideoTheClocksAreNotCompared) {
    FakeClock clock(0);
    uint64_t lastTick = 0;
    clock.Advance(kStepUs);
    const FramePacing in{40000.0, false, Playing, false, 10.6, 10.0, 50};
    PaceFrame(in, &lastTick, clock);
    ASSERT_EQ(clock.sleeps().size(), 1u);
    EXPECT_EQ(clock.sleeps()[0], 35000);
}

TEST(PaceFrame, AStepLongerThanTheIntervalDoesNotSleep) {
    FakeClock clock(0);
    uint64_t lastTick = 0;
    clock.Advance(45000);
    const FramePacing in{40000.0, false, Playing, true, 0.0, 1.0, 50};
    PaceFrame(in, &lastTick, clock);
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(lastTick, 45000u);
}

}  // namespace
