// Opening media: the results a host sees, the notifications and the fate of
// the source.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine_host.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/test_media.h"

namespace {

TEST(EngineOpen, NullArgumentsAndAMissingFileAreRefusedWithoutNotice) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    EXPECT_EQ(engine->OpenFile(nullptr), kOpenFileNoPath);
    EXPECT_EQ(engine->OpenSource(nullptr, &host), -1);
    EXPECT_EQ(engine->OpenFile(MediaPath("no_such_file.mp4").c_str()), kOpenFileCannotOpen);
    // Commands run in order, so an open posted by either call would report
    // before this one.
    EXPECT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
    const std::vector<Event> opened = host.Events(Ev::Opened);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_GE(opened[0].result, 1);
}

struct FailedOpen {
    const char* file;
    int result;
};

class EngineFailedOpen : public testing::TestWithParam<FailedOpen> {};

TEST_P(EngineFailedOpen, ReportsAndGivesTheSourceBackOnce) {
    MemorySource bytes(MediaPath(GetParam().file));
    ASSERT_GT(bytes.GetSize(), 0);
    FaultSource source(bytes, SourceFaults{});
    RecordingCallback host;
    {
        Engine engine;
        engine->Init(&host);
        ASSERT_EQ(engine->OpenSource(&source, &host), 1);
        ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
        const Event opened = host.Events(Ev::Opened)[0];
        EXPECT_EQ(opened.source, &source);
        EXPECT_EQ(opened.result, GetParam().result);
        ASSERT_TRUE(WaitUntil([&] { return source.releases() == 1; }));
        EXPECT_EQ(engine->GetState(), Stopped);
        EXPECT_EQ(engine->GetMediaType(), 0);
        // The next open closes what is open; nothing may touch the old source.
        ASSERT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
        ASSERT_TRUE(host.WaitForCount(Ev::Opened, 2));
    }
    EXPECT_EQ(source.releases(), 1);
    EXPECT_EQ(source.usesAfterRelease(), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, EngineFailedOpen,
                         testing::Values(FailedOpen{"engine_not_media.txt", -2}, FailedOpen{"preview_no_streams.ffmeta", -3},
                                         FailedOpen{"picture_320x240.png", -4}),
                         [](const testing::TestParamInfo<FailedOpen>& info) { return std::to_string(-info.param.result); });

TEST(EngineOpen, VideoWithSoundPlaysToTheEndByItself) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("h264_aac_640x480_3s.mp4").c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 1));
    EXPECT_GE(host.Events(Ev::Opened)[0].result, 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(host.WaitForCount(Ev::VideoSize, 1));
    const Event size = host.Events(Ev::VideoSize)[0];
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    double position = -1.0, duration = -1.0;
    engine->GetTimes(&position, &duration);
    EXPECT_NEAR(duration, 3.0, 0.1);
    // The positions reported from the stop on carry the end; one reported
    // while playing may still carry the stated length.
    ASSERT_TRUE(host.WaitForCount(Ev::Position, host.Count(Ev::Position) + 1));
    const double end = host.Events(Ev::Position).back().end;
    EXPECT_EQ(position, end);
    EXPECT_GE(end, duration);
    // Stays at the end: the state does not return to Playing by itself.
    ASSERT_TRUE(host.WaitForCount(Ev::Position, host.Count(Ev::Position) + 2));
    EXPECT_EQ(engine->GetState(), Stopped);
    EXPECT_EQ(host.Events(Ev::Position).back().position, end);
}

// Opens source, which fails as its faults say, and waits for the engine to
// play and to stop by itself.
testing::AssertionResult PlaysUntilItStops(FaultSource& source, RecordingCallback& host, Engine& engine) {
    engine->Init(&host);
    if (engine->OpenSource(&source, &host) < 1) return testing::AssertionFailure() << "OpenSource refused";
    if (!host.WaitForCount(Ev::Opened, 1) || host.Events(Ev::Opened)[0].result < 1)
        return testing::AssertionFailure() << "did not open";
    if (!WaitForState(engine.get(), Playing)) return testing::AssertionFailure() << "never played";
    if (!WaitForState(engine.get(), Stopped, std::chrono::seconds(30))) {
        const std::vector<Event> positions = host.Events(Ev::Position);
        return testing::AssertionFailure() << "still playing at " << (positions.empty() ? -1.0 : positions.back().position);
    }
    return testing::AssertionSuccess();
}

// Reads fail for 300 ms at 40 % of the file, then the source comes back:
// the input has not ended, so the decoders take what follows and playback
// reaches the end.
TEST(EngineOpen, AShortReadErrorDoesNotEndTheInput) {
    MemorySource bytes(MediaPath("engine_av_indexfirst_160x120_3s.mp4"));
    SourceFaults faults;
    faults.failReadAt = bytes.GetSize() * 4 / 10;
    faults.failForMs = 300;
    FaultSource source(bytes, faults);
    RecordingCallback host;
    Engine engine;
    ASSERT_TRUE(PlaysUntilItStops(source, host, engine));
    EXPECT_GT(source.failedReads(), 0);
    double position = 0.0, duration = 0.0;
    engine->GetTimes(&position, &duration);
    EXPECT_GE(position, 2.9);
}

// A source that fails once and then reads on, says "try again" once (as a
// non-blocking socket does), or gives a transport stream packet or a byte
// per read: the medium opens and plays to its stated end, which stays as
// it was, whether the fault comes while it opens or while it plays.
struct PassingFault {
    const char* name;
    const char* file;
    int failure;      // 0: none, only short reads
    int64_t percent;  // where it fails, in hundredths of the file
    int maxRead;
};

class EnginePassingFault : public testing::TestWithParam<PassingFault> {};

TEST_P(EnginePassingFault, PlaysToTheStatedEnd) {
    const PassingFault& fault = GetParam();
    MemorySource bytes(MediaPath(fault.file));
    SourceFaults faults;
    if (fault.failure != 0) {
        faults.failReadAt = bytes.GetSize() * fault.percent / 100;
        faults.readFailure = fault.failure;
        faults.failTimes = 1;
    }
    faults.maxRead = fault.maxRead;
    FaultSource source(bytes, faults);
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenSource(&source, &host), 1);
    int result = 0;
    ASSERT_TRUE(host.WaitForOpened(1, &result));
    ASSERT_GE(result, 1);
    double position = 0.0, stated = 0.0;
    engine->GetTimes(&position, &stated);
    ASSERT_GT(stated, 0.5);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    if (fault.failure != 0) {
        EXPECT_EQ(source.failedReads(), 1);
    }
    double duration = 0.0;
    engine->GetTimes(&position, &duration);
    EXPECT_NEAR(duration, stated, 0.1) << "re-timed";
    EXPECT_GE(position, stated - 0.1) << "cut short";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EnginePassingFault,
    testing::Values(PassingFault{"WavFailsOnceWhilePlaying", "tone_440_stereo_3s.wav", -1, 50, 0},
                    PassingFault{"WavSaysTryAgainWhilePlaying", "tone_440_stereo_3s.wav", -11, 50, 0},
                    PassingFault{"TsSaysTryAgainInTheProbe", "rel_mpeg2_mp2.ts", -11, 0, 0},
                    PassingFault{"TsSaysTryAgainInTheStreamTable", "rel_mpeg2_mp2.ts", -11, 60, 0},
                    PassingFault{"Mp4FailsOnceWhilePlaying", "engine_av_indexfirst_160x120_3s.mp4", -1, 70, 0},
                    PassingFault{"TsReadsOfOnePacket", "rel_mpeg2_mp2.ts", 0, 0, 188},
                    PassingFault{"Mp4ReadsOfOneByte", "engine_av_160x120_2s.mp4", 0, 0, 1}),
    [](const testing::TestParamInfo<PassingFault>& info) { return std::string(info.param.name); });

// Reads fail for good near the end of the file (a source that broke off):
// what was read before plays to its end and the engine stops, as at the end
// of the file, instead of playing on for ever.
TEST(EngineOpen, AReadErrorThatLastsEndsTheInput) {
    MemorySource bytes(MediaPath("preview_two_videos.mkv"));
    SourceFaults faults;
    faults.failReadAt = bytes.GetSize() - 1;
    FaultSource source(bytes, faults);
    RecordingCallback host;
    Engine engine;
    ASSERT_TRUE(PlaysUntilItStops(source, host, engine));
    EXPECT_GT(source.failedReads(), 0);
    int pictures = 0;
    for (const Event& frame : host.Events(Ev::VideoFrame)) pictures += frame.pixels;
    EXPECT_GE(pictures, 2);
}

TEST(EngineOpen, SoundOnlyReportsItsPictureAreaOncePerOpen) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    const std::string wav = MediaPath("engine_tone_s16_1500ms.wav");
    ASSERT_GE(engine->OpenFile(wav.c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::VideoFrame, 10));
    std::vector<Event> sizes = host.Events(Ev::VideoSize);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, 910);
    EXPECT_EQ(sizes[0].height, 326);
    for (const Event& frame : host.Events(Ev::VideoFrame)) {
        EXPECT_FALSE(frame.header);
        EXPECT_FALSE(frame.pixels);
    }
    // A new open forgets the size reported, so it is reported again.
    ASSERT_GE(engine->OpenFile(wav.c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::VideoSize, 2));
    ASSERT_TRUE(host.WaitForCount(Ev::VideoFrame, host.Count(Ev::VideoFrame) + 10));
    EXPECT_EQ(host.Count(Ev::VideoSize), 2u);
}

TEST(EngineOpen, OneNoticeWhenTheOpenCallbackIsTheEnginesOwn) {
    const std::string clip = MediaPath("engine_av_160x120_2s.mp4");
    MemorySource first(clip), second(clip);
    RecordingCallback host, other;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenSource(&first, &host), 1);
    ASSERT_GE(engine->OpenSource(&second, &other), 1);
    ASSERT_TRUE(other.WaitForCount(Ev::Opened, 1));
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 2));
    const std::vector<Event> seen = host.Events(Ev::Opened);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].source, &first);
    EXPECT_EQ(seen[1].source, &second);
    ASSERT_EQ(other.Count(Ev::Opened), 1u);
    EXPECT_EQ(other.Events(Ev::Opened)[0].source, &second);
    // Both notices for one open come from the graph thread.
    EXPECT_EQ(other.Events(Ev::Opened)[0].thread, seen[1].thread);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
}

struct MediaKind {
    const char* file;  // empty: nothing opened
    int mediaType;
    bool hasVideo;
};

TEST(EngineOpen, MediaTypeAndVideoFollowTheOpenStreams) {
    const MediaKind kinds[] = {
        {"", 0, false},
        {"engine_bframes_160x120_2s.mp4", 1, true},
        {"engine_tone_s16_1500ms.wav", 2, false},
        {"engine_av_160x120_2s.mp4", 3, true},
        // A one-picture stream is no video for the media type, but shows.
        {"engine_cover_2s.mp4", 2, true},
    };
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    size_t opens = 0;
    for (const MediaKind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        if (*kind.file) {
            ASSERT_GE(engine->OpenFile(MediaPath(kind.file).c_str()), 1);
            ASSERT_TRUE(host.WaitForCount(Ev::Opened, ++opens));
            EXPECT_GE(host.Events(Ev::Opened).back().result, 1);
        }
        EXPECT_EQ(engine->GetMediaType(), kind.mediaType);
        EXPECT_EQ(engine->HasVideo(), kind.hasVideo);
    }
}

}  // namespace
