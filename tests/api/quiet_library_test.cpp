// The library writes nothing on the host's standard error unless the host
// asks for the trace; FFmpeg's own messages go through the trace too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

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

// The messages of the lines in text that begin with the trace's time
// stamp, "HH:MM:SS:mmm ".
std::vector<std::string> TracedMessages(const std::string& text) {
    std::vector<std::string> messages;
    size_t begin = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; begin = end + 1, end = text.find('\n', begin)) {
        const std::string line = text.substr(begin, end - begin);
        bool stamped = line.size() > 13 && line[12] == ' ';
        for (size_t i = 0; stamped && i < 12; ++i)
            stamped = (i == 2 || i == 5 || i == 8) ? line[i] == ':' : std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (stamped) messages.push_back(line.substr(13));
    }
    return messages;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The same run with the trace asked for: the engine's lines and FFmpeg's
// message (once from the engine, once from the thumbnail), each line with
// the trace's time in front.
TEST(QuietLibrary, TheTraceCarriesTheEngineAndFfmpeg) {
    const std::string out = StandardErrorOfAPlayAndThumbnails("1");
    const std::vector<std::string> messages = TracedMessages(out);
    const auto count = [&](const std::function<bool(const std::string&)>& match) {
        return std::count_if(messages.begin(), messages.end(), match);
    };
    EXPECT_EQ(count([](const std::string& m) { return m == "MediaGraph::Static_GraphThread:292"; }), 1) << out;
    EXPECT_EQ(count([](const std::string& m) { return m == "MediaGraph::VideoRenderThread:635"; }), 1) << out;
    EXPECT_EQ(count([](const std::string& m) { return m.rfind("[mov,mp4", 0) == 0 && EndsWith(m, "] moov atom not found"); }),
              2)
        << out;
}

// FFmpeg's log callback is the process's: once the library is unloaded, a
// host that still uses FFmpeg gets FFmpeg's own back, not a call into code
// that is gone. (A fresh process, in which nothing else loaded the library.)
TEST(QuietLibrary, UnloadingGivesFfmpegItsOwnLogBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* library = dlopen(MG_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (!library) std::_Exit(2);
            dlclose(library);
            if (dlopen(MG_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) std::_Exit(3);  // not unloaded after all
            av_log(nullptr, AV_LOG_ERROR, "a message after the unload\n");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "a message after the unload");
}

}  // namespace
