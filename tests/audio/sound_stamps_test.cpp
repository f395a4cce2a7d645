#include "audio_out/sound_stamps.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A buffer of four quarters of 8192 bytes at 32000 bytes a second (16 kHz
// mono): a quarter lasts 0.256 s.
constexpr uint32_t kQuarter = 8192;
constexpr uint32_t kSize = 4 * kQuarter;
constexpr uint32_t kRate = 32000;

AudioStamp Timed(double start, int bytes = kQuarter) { return {true, start, bytes}; }

struct Step {
    uint32_t notified;  // a notification at this quarter, then its refill of the quarter two ahead
    AudioStamp stamp;
};

struct HeardCase {
    const char* name;
    std::vector<Step> steps;
    uint32_t play, write;
    std::optional<double> heard;
};

class SoundStampsHeard : public testing::TestWithParam<HeardCase> {};

TEST_P(SoundStampsHeard, PlacesThePlayCursorOnWhatWasWrittenThere) {
    const HeardCase& c = GetParam();
    SoundStamps stamps;
    stamps.Reset(kSize, kRate);
    for (const Step& s : c.steps) {
        const int64_t at = stamps.Notified(s.notified * kQuarter);
        stamps.Filled(at + 2 * kQuarter, kQuarter, s.stamp);
    }
    const std::optional<double> heard = stamps.HeardAt(c.play, c.write);
    ASSERT_EQ(heard.has_value(), c.heard.has_value());
    if (heard) {
        EXPECT_NEAR(*heard, *c.heard, 1e-9);
    }
}

// Fills k = 0, 1, 2 ... at quarters k % 4, each a quarter of sound from 5 s
// + k quarters on: the media runs on without a gap.
std::vector<Step> Steady(int count) {
    std::vector<Step> steps;
    for (int k = 0; k < count; ++k) steps.push_back({static_cast<uint32_t>(k % 4), Timed(5.0 + k * 0.256)});
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundStampsHeard,
    testing::Values(
        HeardCase{"nothing_notified_yet", {}, 0, 0, std::nullopt},
        // Quarters 0 and 1 play before the first refill reaches the output.
        HeardCase{"the_silence_before_the_first_fill", Steady(1), 4096, 4096 + 2000, std::nullopt},
        HeardCase{"inside_the_first_fill", Steady(2), 2 * kQuarter + 3200, 2 * kQuarter + 3200 + 1000, 5.1},
        // Six fills: the write cursor is in its second lap; the heard byte
        // is behind it by more than a quarter, in the fill of two laps' worth
        // ago that the newest has not overwritten.
        HeardCase{"a_lag_over_a_quarter_after_a_wrap", Steady(6), 3 * kQuarter + 320, 1 * kQuarter + 640,
                  5.0 + 0.256 + 0.01},
        HeardCase{"untimed_silence", {{0, AudioStamp{}}, {1, AudioStamp{}}}, 2 * kQuarter + 10, 2 * kQuarter + 20,
                  std::nullopt},
        // A fill whose sound ended after 1600 bytes: the time stays at the
        // end of the sound through the silence that follows.
        HeardCase{"past_the_end_of_the_sound", {{0, Timed(7.0, 1600)}}, 2 * kQuarter + 6400, 2 * kQuarter + 6400,
                  7.05},
        // A missed notification (quarter 1) still places quarter 2 after 0.
        HeardCase{"a_notification_skipped", {{0, Timed(1.0)}, {2, Timed(2.0)}}, 2 * kQuarter + 320,
                  2 * kQuarter + 640, 1.01},
        HeardCase{"the_newest_fill", {{0, Timed(1.0)}, {2, Timed(2.0)}}, 0 + 3200, 0 + 6400, 2.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundStamps, ResetForgetsTheNotificationsAndFills) {
    SoundStamps stamps;
    stamps.Reset(kSize, kRate);
    stamps.Filled(stamps.Notified(0) + 2 * kQuarter, kQuarter, Timed(3.0));
    ASSERT_TRUE(stamps.HeardAt(2 * kQuarter, 2 * kQuarter).has_value());
    stamps.Reset(kSize, kRate);
    EXPECT_FALSE(stamps.HeardAt(2 * kQuarter, 2 * kQuarter).has_value());
    EXPECT_EQ(stamps.Notified(kQuarter), kQuarter);
}

}  // namespace
