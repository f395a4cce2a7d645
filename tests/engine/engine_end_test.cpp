// Playback ends when everything was presented, whatever the file states:
// files whose stated durations are wrong, or whose clocks used to stop short
// of them, return to Stopped by themselves with the position at the real
// length, and not before their last picture and their last sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "engine/captured_trace.h"
#include "engine/engine_host.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/test_media.h"

namespace {

using Clock = std::chrono::steady_clock;

struct EndCase {
    const char* name;
    const char* file;
    double length;  // seconds from the media's start to its real end
    bool video;
};

const EndCase kCases[] = {
    {"VideoOnlyUnderTenPicturesASecond", "engine_end_5fps_2s.mp4", 2.0, true},
    {"LowRatePcm", "engine_end_pcm_8k_mono_2s.wav", 2.0, false},
    {"StreamsStartingAtTenSeconds", "engine_end_start_10s_2s.mp4", 2.02, true},
    {"VbrMp3WithoutXingHeader", "engine_end_vbr_no_xing_2s.mp3", 2.04, false},
    {"RawH264ThatStatesNoLength", "engine_end_raw_h264_2s.h264", 2.0, true},
    // Shown scaled up to 16 columns.
    {"OneByOneVideo", "engine_end_1x1_2s.mkv", 2.0, true},
    // No sound output takes 50 Hz: it plays resampled to 8000 Hz.
    {"FiftyHertzWav", "engine_end_wav_50hz_4s.wav", 4.0, false},
    // Its sound has no rate, so none of it can be converted; the pictures
    // play on their own.
    {"PicturesBesideSoundThatCannotBeConverted", "engine_end_sound_rate_0_2s.mkv", 2.0, true},
};

class EngineEnd : public testing::TestWithParam<EndCase> {};

TEST_P(EngineEnd, EndsByItselfOnceEverythingWasPresented) {
    const EndCase& c = GetParam();
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath(c.file).c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
    ASSERT_GE(host.Events(Ev::Opened)[0].result, 1);
    // Playing, or already at its end (a file that has nothing to present
    // may end before the state is seen).
    ASSERT_TRUE(WaitUntil([&] {
        double at = 0.0;
        engine->GetTimes(&at, nullptr);
        return engine->GetState() == Playing || at > 0.0;
    }));
    // Polled finely: the moment of the end is compared with the media's.
    const auto limit = Clock::now() + std::chrono::duration<double>(c.length + 10.0);
    while (engine->GetState() == Playing && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Clock::time_point stopped = Clock::now();
    ASSERT_EQ(engine->GetState(), Stopped) << "still playing " << c.length + 10.0 << " s after it began";
    double position = 0.0, duration = 0.0;
    engine->GetTimes(&position, &duration);
    EXPECT_NEAR(position, c.length, 0.1);
    // The step that stops the engine tells the host the lengths presented
    // right after it.
    std::vector<Event> positions;
    WaitUntil([&] {
        positions = host.Events(Ev::Position);
        return !positions.empty() && std::abs(positions.back().end - c.length) <= 0.1;
    });
    ASSERT_FALSE(positions.empty());
    EXPECT_NEAR(positions.back().end, c.length, 0.1);

    // Never before the media's end: counted from the first picture, or for
    // sound only from the open (the sound starts later still).
    Clock::time_point start = host.Events(Ev::Opened)[0].time;
    if (c.video) {
        double last = -1.0;
        bool first = true;
        for (const Event& e : host.Events(Ev::VideoFrame)) {
            if (!e.pixels || e.time > stopped) continue;
            if (first) start = e.time;
            first = false;
            last = e.position;
        }
        ASSERT_FALSE(first) << "no picture";
        // The last picture (at 1.8 s for 5 fps) was shown.
        EXPECT_GE(last, c.length - 0.25);
    }
    EXPECT_GE(std::chrono::duration<double>(stopped - start).count(), c.length - 0.1);
}

INSTANTIATE_TEST_SUITE_P(Files, EngineEnd, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// The render thread says at its end how many pictures came too late to be
// shown; these tests read it, so they ask for the trace before any engine.
const bool g_traceAsked = AskForTrace();

// When the pictures end before the sound, the last one is not handed over
// again and again while the sound plays on: each picture goes to the host
// once, and the engine still ends with the sound. A loaded machine may drop
// a late one, which the engine then counts.
TEST(EngineEndAfterPictures, EachPictureIsHandedOverOnceWhileTheSoundPlaysOn) {
    ASSERT_TRUE(g_traceAsked);
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_video_shorter_1s_2s.mp4").c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(15)));
    double position = 0.0;
    engine->GetTimes(&position, nullptr);
    EXPECT_NEAR(position, 2.0, 0.1);
    std::string trace;
    {
        CapturedStderr output;
        engine.Release();
        trace = output.Text();
    }
    size_t withPixels = 0, all = 0;
    for (const Event& e : host.Events(Ev::VideoFrame)) {
        if (e.position >= position) continue;  // after the end: the slow cadence
        ++all;
        withPixels += e.pixels;
    }
    // 25 pictures, each shown or dropped once; a few empty ones while the
    // first was on its way.
    EXPECT_EQ(withPixels + PicturesDroppedAsTooLate(trace), 25u) << withPixels << " shown";
    EXPECT_GT(withPixels, 0u);
    EXPECT_LE(all, 40u);
}

// A source that breaks off a few milliseconds into the sound: the end
// comes once its reads have kept failing, with almost nothing presented,
// and a seek after it plays (and ends) again rather than standing in
// Playing for good.
TEST(EngineEndAfterSeek, AnEndWithAlmostNothingPresentedStillEndsAfterASeek) {
    constexpr int64_t kHeaderAndSixMilliseconds = 44 + 8 * 2 * 6;
    MemorySource memory(MediaPath("engine_end_pcm_8k_mono_2s.wav"));
    SourceFaults faults;
    faults.failReadAt = kHeaderAndSixMilliseconds;
    FaultSource source(memory, faults);
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenSource(&source, &host), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(10)));
    double position = 0.0, duration = 0.0;
    engine->GetTimes(&position, &duration);
    EXPECT_LT(duration, 0.1);
    // The seek waits out the failing reads, and may end as soon as it plays.
    engine->Seek(1.0);
    ASSERT_TRUE(WaitUntil([&] { return engine->GetState() != Stopped; }));
    EXPECT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(10)));
    engine.Release();
    EXPECT_EQ(source.releases(), 1);
}

// libavformat cannot seek in a stream that states no length: a seek leaves
// it playing where it is, to its end, instead of flushing its place away
// (which ended it at once, at 0 s of 0).
TEST(EngineEndAfterSeek, ASeekInMediaThatStatesNoLengthPlaysOnToItsEnd) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_end_raw_h264_2s.h264").c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    engine->Seek(1.0);
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(10)));
    double position = 0.0, duration = 0.0;
    engine->GetTimes(&position, &duration);
    EXPECT_NEAR(position, 2.0, 0.1);
    EXPECT_NEAR(duration, 2.0, 0.1);
}

// A seek at or past the end of a file without sound ends playback too.
TEST(EngineEndAfterSeek, ASeekPastTheEndStops) {
    RecordingCallback host;
    Engine engine;
    IMediaGraph* graph = engine.get();
    host.onOpened = [&](IMediaSource*, int result) {
        if (result >= 1) graph->Seek(8.0);
    };
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_end_5fps_2s.mp4").c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(10)));
}

}  // namespace
