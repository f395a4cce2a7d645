// Commands: their order, the state each one leaves, and where seeks land.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine_host.h"
#include "support/memory_source.h"
#include "support/test_media.h"

namespace {

TEST(EngineCommands, CommandsPostedBeforeInitRunInPostingOrder) {
    const std::string clip = MediaPath("engine_av_160x120_2s.mp4");
    // Sources outlive the engine that gives them back.
    MemorySource first(clip), second(clip);
    RecordingCallback host;
    Engine engine;
    // The result is the queue length.
    EXPECT_EQ(engine->OpenSource(&first, &host), 1);
    EXPECT_EQ(engine->OpenSource(&second, &host), 2);
    engine->Init(&host);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 2));
    const std::vector<Event> opened = host.Events(Ev::Opened);
    EXPECT_EQ(opened[0].source, &first);
    EXPECT_EQ(opened[1].source, &second);
    EXPECT_GE(opened[1].result, 1);
    // Opening the second closed the first.
    EXPECT_TRUE(first.Released());
    EXPECT_FALSE(second.Released());
}

TEST(EngineCommands, APauseQueuedBeforeTheOpenRanLeavesItPlaying) {
    MemorySource source(MediaPath("engine_av_160x120_2s.mp4"));
    RecordingCallback host;
    Engine engine;
    EXPECT_EQ(engine->OpenSource(&source, &host), 1);
    EXPECT_EQ(engine->Pause(), 2);
    engine->Init(&host);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    // Frames keep coming while playing, and the state stays.
    ASSERT_TRUE(host.WaitFor([](const std::vector<Event>& events) {
        int frames = 0;
        for (const Event& e : events) frames += e.kind == Ev::VideoFrame && e.pixels;
        return frames >= 5;
    }));
    EXPECT_EQ(engine->GetState(), Playing);
}

struct SeekCase {
    const char* name;
    double seconds;
    double landing;  // the clock after the seek, from the media's start (the stream starts at 1.4 s)
};

class EngineSeek : public testing::TestWithParam<SeekCase> {};

// The Seek and a Stop right behind it are posted from inside OnOpened, so the
// graph thread carries out the seek and one pump step and then stops: no
// picture is decoded after the seek, and the clock stays where it landed.
TEST_P(EngineSeek, LandsTheClockOnWholeSeconds) {
    const SeekCase& c = GetParam();
    RecordingCallback host;
    Engine engine;
    IMediaGraph* graph = engine.get();
    host.onOpened = [&](IMediaSource*, int result) {
        if (result <= 0) return;
        EXPECT_GE(graph->Seek(c.seconds), 2);
        EXPECT_GE(graph->Stop(), 3);
    };
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_offset_64x48_15s.mkv").c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
    ASSERT_GE(host.Events(Ev::Opened)[0].result, 1);
    // Without sound the host sees the video clock. The last position, not
    // the last event: each position is followed by its picture.
    ASSERT_TRUE(host.WaitFor([&](const std::vector<Event>& events) {
        const auto last = std::find_if(events.rbegin(), events.rend(), [](const Event& e) { return e.kind == Ev::Position; });
        return last != events.rend() && last->position == c.landing;
    })) << "last position " << host.Events(Ev::Position).back().position;
    ASSERT_TRUE(WaitForState(engine.get(), Stopped));
    // And it stays there: no picture was decoded after the seek.
    const size_t seen = host.Count(Ev::Position);
    ASSERT_TRUE(host.WaitForCount(Ev::Position, seen + 3));
    const std::vector<Event> positions = host.Events(Ev::Position);
    for (size_t i = seen - 1; i < positions.size(); ++i) EXPECT_EQ(positions[i].position, c.landing);
    EXPECT_FALSE(host.Events(Ev::VideoFrame).back().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, EngineSeek,
    testing::Values(SeekCase{"BelowOneHundredthIsZero", 0.005, 0.0}, SeekCase{"NegativeIsZero", -3.0, 0.0},
                    SeekCase{"FractionsAreCut", 12.9, 12.0}, SeekCase{"CountedFromTheMediasStart", 5.8, 5.0}),
    [](const testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

// The stream starts at 9e12 s and the container says it lasts as long, so
// the seek target plus the start is past what 64 bits of microseconds hold:
// it saturates instead of wrapping to a time before the start.
TEST(EngineCommands, ASeekFarBeyondAFarStartSaturates) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_far_start_64x48_2s.mkv").c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
    ASSERT_GE(host.Events(Ev::Opened)[0].result, 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_GE(engine->Seek(1e12), 1);
    const size_t seen = host.Count(Ev::Position);
    ASSERT_TRUE(host.WaitForCount(Ev::Position, seen + 20));
    const std::vector<Event> positions = host.Events(Ev::Position);
    for (size_t i = seen; i < positions.size(); ++i) EXPECT_GE(positions[i].position, 0.0);
}

TEST(EngineCommands, ASeekWhilePausedEndsPlaying) {
    RecordingCallback host;
    Engine engine;
    IMediaGraph* graph = engine.get();
    host.onOpened = [&](IMediaSource*, int) { graph->Pause(); };
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_offset_64x48_15s.mkv").c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Paused));
    ASSERT_GE(engine->Seek(2.0), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    // Pictures from after the seek target arrive.
    ASSERT_TRUE(host.WaitFor([](const std::vector<Event>& events) {
        for (const Event& e : events)
            if (e.kind == Ev::VideoFrame && e.pixels && e.position >= 1.9) return true;
        return false;
    }));
}

TEST(EngineCommands, StopKeepsThePlaceAndPlayGoesOn) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_offset_64x48_15s.mkv").c_str()), 1);
    ASSERT_TRUE(host.WaitFor([](const std::vector<Event>& events) {
        for (const Event& e : events)
            if (e.kind == Ev::Position && e.position >= 0.5) return true;
        return false;
    }));
    ASSERT_GE(engine->Stop(), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Stopped));
    const size_t seen = host.Count(Ev::Position);
    ASSERT_TRUE(host.WaitForCount(Ev::Position, seen + 2));
    const double held = host.Events(Ev::Position).back().position;
    EXPECT_GE(held, 0.5);
    ASSERT_GE(engine->Play(), 1);
    ASSERT_TRUE(host.WaitFor([&](const std::vector<Event>& events) {
        for (const Event& e : events)
            if (e.kind == Ev::Position && e.position > held + 0.2) return true;
        return false;
    }));
}

}  // namespace
