// When the render thread shows each picture: the schedule on the pictures'
// timestamps, the sound clock leading it, late pictures, the first picture
// waiting for its sound, and the slow cadence of pictures shown again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/frame_pacing.h"

namespace {

constexpr double kInterval30 = 1000000.0 / 30;
const SoundNow kNoSound{std::nullopt, false};

// Plans and shows pictures at times[i]; each step "starts" stepUs after the
// previous picture's moment (as if converting took that long), and the
// wait is taken to end exactly at the moment planned.
std::vector<uint64_t> ShowAll(PictureSchedule& s, const std::vector<double>& times, uint64_t start,
                              uint64_t stepUs) {
    std::vector<uint64_t> dues;
    uint64_t now = start;
    for (double t : times) {
        const PicturePlan plan = s.Plan(t, kInterval30, now, kNoSound, false);
        EXPECT_EQ(plan.kind, PicturePlan::Show);
        s.Shown(t, plan.due);
        dues.push_back(plan.due);
        now = plan.due + stepUs;
    }
    return dues;
}

TEST(PictureSchedule, PicturesAreDueAtTheirTimestampsWithoutAddingUpErrors) {
    PictureSchedule s;
    std::vector<double> times;
    for (int i = 0; i < 600; ++i) times.push_back(i / 30.0);
    // Steps of 7.3 ms: a wait cut to whole milliseconds and counted from the
    // step's end would drift by a fraction of a millisecond each picture.
    const std::vector<uint64_t> dues = ShowAll(s, times, 5000000, 7300);
    for (size_t i = 0; i < dues.size(); ++i) {
        const double expected = 5000000.0 + i * kInterval30;
        EXPECT_NEAR(static_cast<double>(dues[i]), expected, 1.0) << "picture " << i;
    }
}

TEST(PictureSchedule, AVariableRateIsTimedByItsTimestampsNotTheNominalInterval) {
    PictureSchedule s;
    const std::vector<uint64_t> dues = ShowAll(s, {0.0, 0.04, 0.14, 0.24, 0.25}, 1000000, 1000);
    EXPECT_EQ(dues[1] - dues[0], 40000u);
    EXPECT_EQ(dues[2] - dues[1], 100000u);
    EXPECT_EQ(dues[3] - dues[2], 100000u);
    EXPECT_EQ(dues[4] - dues[3], 10000u);
}

// Pictures at 30 fps, each planned 1 ms after the one before was due, while
// the sound heard is sound(seconds since the first picture, i); their due
// moments, as seconds since the first.
template <typename Sound>
std::vector<double> DuesFollowing(int pictures, Sound sound) {
    PictureSchedule s;
    const uint64_t t0 = 2000000;
    PicturePlan p = s.Plan(0.0, kInterval30, t0, SoundNow{sound(0.0, 0), true}, false);
    s.Shown(0.0, p.due);
    std::vector<double> dues{0.0};
    for (int i = 1; i <= pictures; ++i) {
        const uint64_t now = p.due + 1000;
        p = s.Plan(i / 30.0, kInterval30, now, SoundNow{sound((now - t0) / 1e6, i), true}, false);
        s.Shown(i / 30.0, p.due);
        dues.push_back((static_cast<double>(p.due) - t0) / 1e6);
    }
    return dues;
}

// The sound stands at offset from the schedule plus jitter(i): how far the
// last picture moved from its place on the schedule the first one began.
double DriftAfter(int pictures, double offset, double (*jitter)(int)) {
    const std::vector<double> dues =
        DuesFollowing(pictures, [&](double since, int i) { return since + offset + jitter(i); });
    return dues.back() - pictures / 30.0;
}

// The largest distance of an interval between two due moments from 1/30 s,
// after the first picture (placed on the sound it starts with).
double WorstShake(const std::vector<double>& dues) {
    double worst = 0.0;
    for (size_t i = 2; i < dues.size(); ++i) worst = std::max(worst, std::abs(dues[i] - dues[i - 1] - 1 / 30.0));
    return worst;
}

double NoJitter(int) { return 0.0; }
// A clock that moves in steps of a 20 ms period: up to 9 ms either way.
double PeriodSteps(int i) { return (i % 3 - 1) * 0.009; }

TEST(PictureSchedule, TheSoundClockLeadsTheScheduleBeyondTheSyncBand) {
    // The sound 30 ms behind: the pictures move onto it, 30 ms later.
    EXPECT_NEAR(DriftAfter(60, -0.030, NoJitter), 0.030, 0.002);
    // 30 ms ahead: 30 ms sooner.
    EXPECT_NEAR(DriftAfter(60, 0.030, NoJitter), -0.030, 0.002);
}

TEST(PictureSchedule, InsideTheSyncBandThePicturesEaseOntoTheSound) {
    // The first picture starts on the sound; then the sound is 4 ms ahead.
    const std::vector<double> dues =
        DuesFollowing(60, [](double since, int i) { return since + (i > 0 ? 0.004 : 0.0); });
    EXPECT_NEAR(dues.back() - 2.0, -0.004, 0.0005);
    EXPECT_LT(WorstShake(dues), 0.0005);
}

// A sound device whose clock runs 300 ppm fast or slow against the
// monotonic one: over 20 s the pictures keep to the sound they are shown
// with, instead of sliding across the sync band and jumping back.
TEST(PictureSchedule, ASoundClockOfAnotherRateIsFollowedWithoutSliding) {
    for (const double rate : {1.0003, 0.9997}) {
        const std::vector<double> dues = DuesFollowing(600, [rate](double since, int) { return since * rate; });
        double worst = 0.0;
        for (size_t i = 30; i < dues.size(); ++i) worst = std::max(worst, std::abs(dues[i] * rate - i / 30.0));
        EXPECT_LT(worst, 0.0005) << "rate " << rate;
    }
}

TEST(PictureSchedule, ASoundClockMovingInStepsDoesNotShakeThePictures) {
    const std::vector<double> steady =
        DuesFollowing(90, [](double since, int i) { return since + PeriodSteps(i); });
    EXPECT_NEAR(steady.back() - 3.0, 0.0, 0.001);
    EXPECT_LT(WorstShake(steady), 0.0005);
    EXPECT_NEAR(DriftAfter(90, -0.020, PeriodSteps), 0.020, 0.005);
}

TEST(PictureSchedule, ASoundClockThatJumpsMovesTheScheduleAtOnce) {
    PictureSchedule s;
    const uint64_t t0 = 2000000;
    PicturePlan p = s.Plan(1.0, kInterval30, t0, SoundNow{1.0, true}, false);
    s.Shown(1.0, p.due);
    // 40 ms later the sound says 1.54 s: half a second ahead of the
    // schedule, so picture 1.6 is due 60 ms from now.
    p = s.Plan(1.6, kInterval30, t0 + 40000, SoundNow{1.54, true}, false);
    EXPECT_EQ(p.due, t0 + 100000);
}

TEST(PictureSchedule, OnceTheSoundHasEndedPicturesRunByTheirOwnTimestamps) {
    PictureSchedule s;
    uint64_t now = 1000000;
    PicturePlan p = s.Plan(0.0, kInterval30, now, SoundNow{0.0, true}, false);
    s.Shown(0.0, p.due);
    // The sound ends: its clock stands (it is no longer given) and the rest
    // of the video keeps the rate of its timestamps, neither slower nor
    // faster.
    for (int i = 1; i <= 60; ++i) {
        now += 2000;
        p = s.Plan(i / 30.0, kInterval30, now, kNoSound, false);
        ASSERT_EQ(p.kind, PicturePlan::Show);
        EXPECT_NEAR(static_cast<double>(p.due), 1000000.0 + i * kInterval30, 1.0);
        s.Shown(i / 30.0, p.due);
        now = p.due;
    }
}

// Damaged media: a timestamp centuries ahead or behind starts a new time
// line at that picture, which is shown at once instead of never (one that
// is no number is shown at once too). Without sound the pictures after it follow it; a sound
// clock centuries away leaves each of them shown as it comes.
TEST(PictureSchedule, APictureFarOffTheTimeLineStartsANewOne) {
    const double far = 9.0e9;
    const uint64_t start = 5000000;
    const uint64_t now = start + 33333;
    for (const bool withSound : {false, true}) {
        for (const double jump : {far, -far, std::nan("")}) {
            SCOPED_TRACE(testing::Message() << "jump " << jump << (withSound ? " with sound" : ""));
            auto sound = [&](double heard) { return withSound ? SoundNow{heard, true} : kNoSound; };
            PictureSchedule s;
            s.Shown(1.0, s.Plan(1.0, kInterval30, start, sound(1.0), false).due);
            const PicturePlan off = s.Plan(1.0 + jump, kInterval30, now, sound(1.0 + 1.0 / 30), true);
            EXPECT_EQ(off.kind, PicturePlan::Show);
            EXPECT_EQ(off.due, now);
            if (std::isnan(jump)) continue;
            s.Shown(1.0 + jump, off.due);
            const uint64_t later = now + 1000;
            const PicturePlan next = s.Plan(1.0 + jump + 1.0 / 30, kInterval30, later, sound(1.0 + 2.0 / 30), true);
            EXPECT_EQ(next.kind, PicturePlan::Show);
            EXPECT_NEAR(static_cast<double>(next.due), withSound ? later : now + kInterval30, 1.0);
        }
    }
}

TEST(PictureSchedule, APictureTooLateIsDroppedOnlyWhenAnotherIsWaiting) {
    PictureSchedule s;
    const uint64_t t0 = 1000000;
    PicturePlan p = s.Plan(0.0, kInterval30, t0, kNoSound, true);
    // The first picture of a time line is never dropped.
    ASSERT_EQ(p.kind, PicturePlan::Show);
    s.Shown(0.0, p.due);
    // Picture 1 is due at t0 + 33 ms; at t0 + 80 ms it is later than its
    // own interval.
    const uint64_t late = t0 + 80000;
    EXPECT_EQ(s.Plan(1 / 30.0, kInterval30, late, kNoSound, true).kind, PicturePlan::Drop);
    // With nothing after it, it is shown at once instead.
    p = s.Plan(1 / 30.0, kInterval30, late, kNoSound, false);
    EXPECT_EQ(p.kind, PicturePlan::Show);
    EXPECT_EQ(p.due, late);
    // Late by less than its interval: shown at once, not dropped.
    p = s.Plan(2 / 30.0, kInterval30, t0 + 90000, kNoSound, true);
    EXPECT_EQ(p.kind, PicturePlan::Show);
    EXPECT_EQ(p.due, t0 + 90000);
}

TEST(PictureSchedule, TheFirstPictureWaitsForItsSoundALimitedTime) {
    PictureSchedule s;
    const uint64_t t0 = 1000000;
    const SoundNow coming{std::nullopt, true};
    EXPECT_EQ(s.Plan(0.0, kInterval30, t0, coming, false).kind, PicturePlan::Hold);
    // Held, it is due when the wait for its sound runs out, counted from
    // the first hold: a later ask does not push that moment on.
    const PicturePlan held = s.Plan(0.0, kInterval30, t0 + 500000, coming, false);
    EXPECT_EQ(held.kind, PicturePlan::Hold);
    EXPECT_EQ(held.due, t0 + kSoundStartWaitUs);
    // Heard: 8 ms of it already, so the picture at 0 is shown at once.
    PicturePlan p = s.Plan(0.0, kInterval30, t0 + 600000, SoundNow{0.008, true}, false);
    EXPECT_EQ(p.kind, PicturePlan::Show);
    EXPECT_EQ(p.due, t0 + 600000);
    // A sound that never comes holds the pictures back at most that long.
    PictureSchedule silent;
    EXPECT_EQ(silent.Plan(0.0, kInterval30, t0, coming, false).kind, PicturePlan::Hold);
    p = silent.Plan(0.0, kInterval30, t0 + kSoundStartWaitUs, coming, false);
    EXPECT_EQ(p.kind, PicturePlan::Show);
}

TEST(PictureSchedule, RestartBeginsANewTimeLine) {
    PictureSchedule s;
    ShowAll(s, {0.0, 1 / 30.0}, 1000000, 0);
    EXPECT_TRUE(s.ShownAny());
    s.Restart();
    EXPECT_FALSE(s.ShownAny());
    // After a seek to 7 s, picture 7.0 is due at once, not 7 s later.
    const PicturePlan p = s.Plan(7.0, kInterval30, 9000000, kNoSound, false);
    EXPECT_EQ(p.due, 9000000u);
}

TEST(PictureSchedule, TheLastPictureEndsAfterItsOwnInterval) {
    PictureSchedule s;
    // A variable rate whose last picture stands for 100 ms.
    const std::vector<uint64_t> dues = ShowAll(s, {0.0, 0.04, 0.14}, 1000000, 0);
    EXPECT_EQ(s.LastShownEnds(40000.0), dues[2] + 100000);
    EXPECT_NEAR(s.LastShownMediaEnd(40000.0), 0.24, 1e-9);
    // Never shorter than the nominal interval.
    EXPECT_EQ(s.LastShownEnds(150000.0), dues[2] + 150000);
    EXPECT_NEAR(s.NextUntimed(40000.0), 0.18, 1e-9);
}

// A picture dropped as too late still stood between its neighbours: the
// last one shown lasts until the next timestamp after it would have come,
// not over the gap the dropped one left.
TEST(PictureSchedule, ADroppedPictureDoesNotLengthenTheLastOne) {
    PictureSchedule s;
    const std::vector<uint64_t> dues = ShowAll(s, {0.0, 0.04}, 1000000, 0);
    ASSERT_EQ(s.Plan(0.08, 40000.0, dues[1] + 100000, kNoSound, true).kind, PicturePlan::Drop);
    const PicturePlan last = s.Plan(0.12, 40000.0, dues[1] + 100000, kNoSound, false);
    ASSERT_EQ(last.kind, PicturePlan::Show);
    s.Shown(0.12, last.due);
    EXPECT_NEAR(s.LastShownMediaEnd(40000.0), 0.16, 1e-9);
    EXPECT_EQ(s.LastShownEnds(40000.0), last.due + 40000);
}

// A picture still to be converted is judged by when it would be ready: one
// on time now but late by more than an interval once its conversion is done
// is dropped, and the next one, due after that, is shown at its moment.
TEST(PictureSchedule, APictureReadyOnlyAfterItsIntervalIsDroppedBeforeItsConversion) {
    PictureSchedule s;
    const std::vector<uint64_t> dues = ShowAll(s, {0.0}, 1000000, 0);
    const PictureWork slow{0, 150000};
    const uint64_t now = dues[0] + 30000;
    EXPECT_EQ(s.Plan(0.04, 40000.0, now, kNoSound, false, slow).kind, PicturePlan::Show);
    EXPECT_EQ(s.Plan(0.04, 40000.0, now, kNoSound, true, slow).kind, PicturePlan::Drop);
    EXPECT_EQ(s.Plan(0.12, 40000.0, now, kNoSound, true, slow).kind, PicturePlan::Drop);
    // Due at +160 ms, ready at +180 ms: shown when ready.
    const PicturePlan shown = s.Plan(0.16, 40000.0, now, kNoSound, true, slow);
    ASSERT_EQ(shown.kind, PicturePlan::Show);
    EXPECT_EQ(shown.due, now + 150000);
    // Due at +200 ms: shown at its moment.
    EXPECT_EQ(s.Plan(0.2, 40000.0, now, kNoSound, true, slow).due, dues[0] + 200000);
}

// The time line starts as if the first picture had been ready when its
// conversion began, so a slow first conversion does not put every picture
// after it late.
TEST(PictureSchedule, TheTimeLineStartsWhenTheFirstConversionBegan) {
    PictureSchedule s;
    const PicturePlan first = s.Plan(0.0, 40000.0, 1200000, kNoSound, false, PictureWork{200000, 0});
    ASSERT_EQ(first.kind, PicturePlan::Show);
    EXPECT_EQ(first.due, 1200000u);
    s.Shown(0.0, first.due);
    EXPECT_EQ(s.Plan(0.4, 40000.0, 1200000, kNoSound, false).due, 1400000u);
}

// Pictures dropped after the last one shown still end the pictures: the
// last of them at its own moment and interval.
TEST(PictureSchedule, DroppedLastPicturesEndThePicturesAtTheirOwnMoment) {
    PictureSchedule s;
    const std::vector<uint64_t> dues = ShowAll(s, {0.0, 0.04}, 1000000, 0);
    ASSERT_EQ(s.Plan(0.08, 40000.0, dues[1] + 130000, kNoSound, true).kind, PicturePlan::Drop);
    ASSERT_EQ(s.Plan(0.12, 40000.0, dues[1] + 130000, kNoSound, true).kind, PicturePlan::Drop);
    EXPECT_EQ(s.LastShownEnds(40000.0), dues[0] + 160000);
    EXPECT_NEAR(s.LastShownMediaEnd(40000.0), 0.16, 1e-9);
}

struct RepeatCase {
    const char* name;
    double fps;
    GraphState state;
    int framesSinceFlush;
    bool pictures;
    uint64_t expectedUs;
};

const RepeatCase kRepeats[] = {
    {"PausedWaitsTenIntervals", 25, Paused, 50, true, 400000},
    {"StoppedWaitsTenIntervals", 25, Stopped, 50, true, 400000},
    {"ASecondOrMoreIsCapped", 10, Paused, 50, true, 900000},
    {"JustUnderASecondIsWaitedInFull", 12, Paused, 50, true, 833333},
    {"FirstPicturesWhilePausedStepTenMs", 25, Paused, 0, true, 10000},
    {"PlayingWithoutVideoStepsTenMs", 25, Playing, 0, false, 10000},
    {"PausedWithoutVideoWaitsTenIntervals", 25, Paused, 0, false, 400000},
    {"StoppedWithoutVideoWaitsTenIntervals", 25, Stopped, 0, false, 400000},
};

class RepeatWaits : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatWaits, WaitTheCadence) {
    const RepeatCase& c = GetParam();
    EXPECT_EQ(RepeatWait({1000000.0 / c.fps, c.state, c.framesSinceFlush, c.pictures}), c.expectedUs);
}

INSTANTIATE_TEST_SUITE_P(Examples, RepeatWaits, testing::ValuesIn(kRepeats),
                         [](const testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

}  // namespace
