// Pictures handed to the host: how many, what they show, their size, the
// positions that come with them.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/engine_host.h"
#include "support/test_media.h"

namespace {

bool NearColour(const Event& frame, int blue, int green, int red) {
    constexpr int kTolerance = 12;  // YUV 4:2:0 there and back
    return std::abs(frame.centre[0] - blue) <= kTolerance && std::abs(frame.centre[1] - green) <= kTolerance &&
           std::abs(frame.centre[2] - red) <= kTolerance;
}

// Pictures shown while playing: after the end the position stands at the
// end value and the last picture is shown again.
std::vector<Event> PlaybackFrames(RecordingCallback& host) {
    const std::vector<Event> positions = host.Events(Ev::Position);
    const double end = positions.empty() ? 0.0 : positions.back().end;
    std::vector<Event> frames;
    for (const Event& e : host.Events(Ev::VideoFrame))
        if (e.pixels && e.position < end) frames.push_back(e);
    return frames;
}

// The clip is 1.88 s of 0x3060C0 and then three pictures of 0xC06030, H.264
// with B-frames: the decoder holds its last pictures back until it is told
// that the input has ended.
const char kClip[] = "engine_bframes_160x120_2s.mp4";

void PlayToTheEnd(RecordingCallback& host, const char* clip = kClip) {
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath(clip).c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
}

TEST(EnginePictures, AVideoWithBFramesEndsByItselfOnItsLastPictures) {
    RecordingCallback host;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(host));
    const std::vector<Event> frames = PlaybackFrames(host);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(NearColour(frames.back(), 0x30, 0x60, 0xC0)) << int(frames.back().centre[0]) << ","
                                                             << int(frames.back().centre[1]) << ","
                                                             << int(frames.back().centre[2]);
    EXPECT_GE(frames.back().position, 1.88);
}

TEST(EnginePictures, EveryPictureComesOnceInTheSourceColourWithRisingPositions) {
    RecordingCallback host;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(host));
    const std::vector<Event> frames = PlaybackFrames(host);
    // 25 a second over the 1.92 s up to the end test: about 48.
    EXPECT_GE(frames.size(), 40u);
    EXPECT_LE(frames.size(), 60u);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(NearColour(frames.front(), 0xC0, 0x60, 0x30));
    double previous = -1.0;
    size_t steps = 0;
    for (const Event& f : frames) {
        EXPECT_EQ(f.width, 160);
        EXPECT_EQ(f.height, 120);
        EXPECT_EQ(f.size, 160 * 120 * 3);
        EXPECT_GE(f.position, previous);
        if (f.position > previous + 0.039 && f.position < previous + 0.041) ++steps;
        previous = f.position;
    }
    // Positions go up one picture at a time.
    EXPECT_GE(steps, frames.size() * 9 / 10);
    for (const Event& p : host.Events(Ev::Position)) EXPECT_GE(p.end, 1.9);
}

// The video stream starts at 1.4 s; the video clock counts from there, so the
// first picture is at 0 and not at 1.4.
TEST(EnginePictures, ALateStartingStreamCountsItsPicturesFromItsStart) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_offset_64x48_15s.mkv").c_str()), 1);
    const auto shown = [](const std::vector<Event>& events) {
        std::vector<Event> frames;
        for (const Event& e : events)
            if (e.kind == Ev::VideoFrame && e.pixels) frames.push_back(e);
        return frames;
    };
    ASSERT_TRUE(host.WaitFor([&](const std::vector<Event>& events) { return shown(events).size() >= 10; }));
    const std::vector<Event> frames = shown(host.Events());
    EXPECT_LT(frames.front().position, 0.05);
    EXPECT_LT(frames[9].position, 1.0);
    EXPECT_GT(frames[9].position, frames.front().position);
}

TEST(EnginePictures, AskedFor1000x500TheHostGets992x500) {
    RecordingCallback host;
    host.targetSize = [](int* width, int* height) {
        *width = 1000;
        *height = 500;
        return true;
    };
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(host.WaitFor([](const std::vector<Event>& events) {
        int resized = 0;
        for (const Event& e : events) resized += e.kind == Ev::VideoFrame && e.pixels && e.width == 992;
        return resized >= 5;
    }));
    for (const Event& e : host.Events(Ev::VideoFrame)) {
        if (!e.pixels || e.width != 992) continue;
        EXPECT_EQ(e.height, 500);
        EXPECT_EQ(e.size, 992 * 500 * 3);
    }
    // The host is offered the rounded size at the next step.
    bool offered = false;
    for (const Event& e : host.Events(Ev::TargetSize)) offered |= e.width == 992 && e.height == 500;
    EXPECT_TRUE(offered);
}

struct UnbuildableSize {
    int width, height;
    bool afterAGoodOne;  // else asked for from the first picture on
    friend void PrintTo(const UnbuildableSize& c, std::ostream* os) {
        *os << c.width << "x" << c.height << (c.afterAGoodOne ? " after 96x64" : "");
    }
};

class EngineUnbuildableSize : public testing::TestWithParam<UnbuildableSize> {};

// A size no picture can be made at leaves the one in use: the source's, or
// the good one asked for before. Playback goes on to its end.
TEST_P(EngineUnbuildableSize, LeavesThePictureInUseAndPlaysToTheEnd) {
    const UnbuildableSize asked = GetParam();
    RecordingCallback host;
    std::atomic<int> goodShown{0};
    host.targetSize = [&](int* width, int* height) {
        const bool good = asked.afterAGoodOne && goodShown < 5;
        *width = good ? 96 : asked.width;
        *height = good ? 64 : asked.height;
        return true;
    };
    host.onVideoFrame = [&](const BITMAPINFOHEADER* header, const uint8_t* pixels) {
        if (header && pixels && header->biWidth == 96) ++goodShown;
    };
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(host, "engine_av_160x120_2s.mp4"));
    EXPECT_EQ(host.BadPictures(), 0) << host.FirstBadPicture();
    const int width = asked.afterAGoodOne ? 96 : 160;
    const int height = asked.afterAGoodOne ? 64 : 120;
    const std::vector<Event> frames = PlaybackFrames(host);
    size_t kept = 0;
    bool switched = !asked.afterAGoodOne;
    for (const Event& f : frames) {
        switched |= f.width == 96;
        if (!switched) continue;
        EXPECT_EQ(f.width, width);
        EXPECT_EQ(f.height, height);
        EXPECT_EQ(f.size, width * height * 3);
        ++kept;
    }
    // Most of the 2 s of pictures come after the good size was shown five
    // times.
    EXPECT_GE(kept, 30u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineUnbuildableSize,
                         testing::Values(UnbuildableSize{100000, 100000, false}, UnbuildableSize{100000, 100000, true},
                                         UnbuildableSize{0, 0, false}, UnbuildableSize{0, 0, true},
                                         UnbuildableSize{-640, -480, false}, UnbuildableSize{-640, -480, true},
                                         UnbuildableSize{640, 0, true}, UnbuildableSize{INT_MAX, INT_MAX, true}),
                         [](const testing::TestParamInfo<UnbuildableSize>& info) {
                             const UnbuildableSize& c = info.param;
                             std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                                (c.afterAGoodOne ? "AfterAGoodOne" : "FromTheStart");
                             for (char& ch : name)
                                 if (ch == '-') ch = 'm';
                             return name;
                         });

}  // namespace
