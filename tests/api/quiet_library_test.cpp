// The library writes nothing on the host's standard error unless the host
// asks for the trace; FFmpeg's own messages go through the trace too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "support/file_bytes.h"
#include "support/shared_library.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

constexpr const char* kTraceSwitch = "TORVANE_MEDIAGRAPH_TRACE";

// An MP4 whose index (at its end) is cut off: FFmpeg reports the missing
// "moov" box when it opens it, for playback and for thumbnails alike.
std::string CutMp4(const TempDir& dir) {
    const std::vector<uint8_t> bytes = ReadWholeFile(MediaPath("h264_aac_640x480_3s.mp4"));
    const std::string path = dir.File("cut.mp4");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100000);
    return path;
}

// Standard error during an open of the cut file, a play of a clip to its
// end, the engine's release and a thumbnail of each file. The switch is set
// (or not) before the library starts a thread.
std::string StandardErrorOfAPlayAndThumbnails(const char* traceSwitch) {
    if (traceSwitch) {
        setenv(kTraceSwitch, traceSwitch, 1);
    } else {
        unsetenv(kTraceSwitch);
    }
    TempDir dir;
    const std::string cut = CutMp4(dir);
    const std::string clip = MediaPath("engine_av_160x120_2s.mp4");
    testing::internal::CaptureStderr();
    {
        RecordingCallback host;
        Engine engine;
        engine->Init(&host);
        EXPECT_GE(engine->OpenFile(cut.c_str()), 1);
        EXPECT_TRUE(host.WaitForCount(Ev::Opened, 1));
        EXPECT_GE(engine->OpenFile(clip.c_str()), 1);
        EXPECT_TRUE(host.WaitForCount(Ev::Opened, 2));
        const std::vector<Event> opened = host.Events(Ev::Opened);
        EXPECT_EQ(opened.size() > 0 ? opened[0].result : 0, kOpenedNotMedia);
        EXPECT_GT(opened.size() > 1 ? opened[1].result : 0, 0);
        EXPECT_TRUE(WaitForState(engine.get(), Playing));
        EXPECT_TRUE(WaitForState(engine.get(), Stopped));
        engine.Release();
    }
    uint8_t* data = nullptr;
    int size = 0;
    EXPECT_EQ(Library().GetPreviewDataWithFile(cut.c_str(), &data, &size), kPreviewNotMedia);
    EXPECT_EQ(Library().GetPreviewDataWithFile(MediaPath("h264_aac_640x480_3s.mp4").c_str(), &data, &size),
              kPreviewOk);
    return testing::internal::GetCapturedStderr();
}

TEST(QuietLibrary, NothingOnStandardErrorUnlessAsked) {
    EXPECT_EQ(StandardErrorOfAPlayAndThumbnails(nullptr), "");
}

TEST(QuietLibrary, TheSwitchSetToZeroKeepsItQuiet) {
    EXPECT_EQ(StandardErrorOfAPlayAndThumbnails("0"), "");
}

// The same run with the trace asked for: the engine's lines and FFmpeg's
// message (once from the engine, once from the thumbnail), each line with
// the trace's time in front.
TEST(QuietLibrary, TheTraceCarriesTheEngineAndFfmpeg) {
    const std::string out = StandardErrorOfAPlayAndThumbnails("1");
    const std::string stamp = R"((^|\n)[0-2][0-9]:[0-5][0-9]:[0-6][0-9]:[0-9]{3} )";
    EXPECT_TRUE(std::regex_search(out, std::regex(stamp + R"(MediaGraph::Static_GraphThread:292\n)"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(stamp + R"(MediaGraph::VideoRenderThread:635\n)"))) << out;
    const std::regex moov(stamp + R"(\[mov,mp4[^\]]* @ 0x[0-9a-f]+\] moov atom not found\n)");
    const auto found = std::distance(std::sregex_iterator(out.begin(), out.end(), moov), std::sregex_iterator());
    EXPECT_EQ(found, 2) << out;
}

}  // namespace
