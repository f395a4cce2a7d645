// The position while one stream has not begun: it runs with the sound from
// its first sample, the pictures before the sound are shown on their own
// time, and neither GetTimes nor OnPosition ever goes back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/engine_host.h"
#include "support/test_media.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LateCase {
    const char* name;
    const char* file;
    double firstPicture;  // the media time of the stream's first picture
};

class EngineLateStream : public testing::TestWithParam<LateCase> {};

TEST_P(EngineLateStream, ThePositionRunsFromTheStartAndNeverGoesBack) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath(GetParam().file).c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    const Clock::time_point playing = Clock::now();
    // GetTimes, a few times a second until the end.
    std::vector<std::pair<double, double>> times;  // (seconds since Playing, position)
    while (engine->GetState() == Playing && Clock::now() - playing < std::chrono::seconds(10)) {
        double position = 0.0;
        engine->GetTimes(&position, nullptr);
        times.emplace_back(std::chrono::duration<double>(Clock::now() - playing).count(), position);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(engine->GetState(), Stopped);
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_GE(times[i].second, times[i - 1].second) << "GetTimes went back at " << times[i].first << " s";
    // A second in, the position has moved about a second, whichever stream
    // has begun.
    for (const auto& [at, position] : times) {
        if (at < 1.0 || at >= 1.2) continue;
        EXPECT_GT(position, 0.6) << "at " << at << " s";
    }
    const std::vector<Event> positions = host.Events(Ev::Position);
    for (size_t i = 1; i < positions.size(); ++i)
        ASSERT_GE(positions[i].position, positions[i - 1].position) << "OnPosition went back";
    std::vector<double> shown;
    for (const Event& e : host.Events(Ev::VideoFrame))
        if (e.pixels) shown.push_back(e.position);
    ASSERT_FALSE(shown.empty());
    // The first picture comes at its own time, not where the sound begins.
    EXPECT_LT(shown.front(), GetParam().firstPicture + 0.1);
    // 25 pictures a second from the first one to the end at 3 s.
    EXPECT_GE(shown.size(), static_cast<size_t>((3.0 - GetParam().firstPicture) * 25 * 0.9));
}

INSTANTIATE_TEST_SUITE_P(Files, EngineLateStream,
                         testing::Values(LateCase{"late_sound", "engine_late_sound_64x48_3s.mkv", 0.0},
                                         LateCase{"late_video", "engine_late_video_64x48_3s.mkv", 1.5}),
                         [](const testing::TestParamInfo<LateCase>& info) { return info.param.name; });

// At one picture a second, a decoder that holds pictures back needs
// seconds of packets before it gives one: a seek deep into the file showed
// nothing for ten seconds and more.
TEST(EngineLowRate, ASeekDeepIntoTheFileShowsTheTargetsPicture) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_1fps_30min.mp4").c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_GE(engine->Seek(1500), 1);
    const Clock::time_point sought = Clock::now();
    auto targetShown = [&] {
        for (const Event& e : host.Events(Ev::VideoFrame))
            if (e.pixels && e.position >= 1500.0 && e.position < 1501.0) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(targetShown, std::chrono::seconds(5)))
        << "no picture of 1500 s within " << std::chrono::duration<double>(Clock::now() - sought).count() << " s";
}

}  // namespace
