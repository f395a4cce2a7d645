// An engine's life as a host sees it: several at once, close and quit
// notices, release in every state, callbacks that call back in, and opening
// file after file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <cctype>
#include <cstdlib>

#include "engine/engine_host.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

bool PlaysPictures(RecordingCallback& host, int count) {
    return host.WaitFor([count](const std::vector<Event>& events) {
        int frames = 0;
        for (const Event& e : events) frames += e.kind == Ev::VideoFrame && e.pixels;
        return frames >= count;
    });
}

TEST(EngineLifecycle, TwoEnginesPlayAtOnce) {
    RecordingCallback hostA, hostB;
    Engine a, b;
    a->Init(&hostA);
    b->Init(&hostB);
    const std::string clip = MediaPath("engine_av_160x120_2s.mp4");
    ASSERT_GE(a->OpenFile(clip.c_str()), 1);
    ASSERT_GE(b->OpenFile(clip.c_str()), 1);
    ASSERT_TRUE(PlaysPictures(hostA, 10));
    ASSERT_TRUE(PlaysPictures(hostB, 10));
    EXPECT_EQ(a->GetState(), Playing);
    EXPECT_EQ(b->GetState(), Playing);
    ASSERT_TRUE(WaitForState(a.get(), Stopped, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitForState(b.get(), Stopped, std::chrono::seconds(30)));
    // Each has its own render thread.
    EXPECT_NE(hostA.Events(Ev::VideoFrame).back().thread, hostB.Events(Ev::VideoFrame).back().thread);
}

TEST(EngineLifecycle, CloseNotifiesOnTheCallersThreadAtOnce) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    engine->Close(0);
    engine->Close(7);
    // Recorded before Close returned, on this thread.
    const std::vector<Event> closed = host.Events(Ev::Closed);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].result, 7);
    EXPECT_EQ(closed[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(WaitForState(engine.get(), Stopped));
}

TEST(EngineLifecycle, CloseStopsButKeepsTheMediaOpen) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    MemorySource source(MediaPath("engine_av_160x120_2s.mp4"));
    ASSERT_GE(engine->OpenSource(&source, &host), 1);
    ASSERT_TRUE(PlaysPictures(host, 3));
    engine->Close(1);
    ASSERT_TRUE(WaitForState(engine.get(), Stopped));
    EXPECT_EQ(engine->GetMediaType(), 3);
    EXPECT_FALSE(source.Released());
    engine.Release();
    EXPECT_TRUE(source.Released());
}

// A line "HH:MM:SS:mmm message\n" somewhere in text.
bool HasTraceLine(const std::string& text, const std::string& message) {
    const std::string tail = " " + message + "\n";
    for (size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
        if (at < 12 || (at > 12 && text[at - 13] != '\n')) continue;
        const std::string stamp = text.substr(at - 12, 12);
        bool ok = true;
        for (size_t i = 0; i < stamp.size(); ++i)
            ok &= (i == 2 || i == 5 || i == 8) ? stamp[i] == ':' : std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (ok) return true;
    }
    return false;
}

// The trace reaches standard error only when asked for; these tests read it,
// so they ask, before the library starts any thread.
#ifdef _WIN32
const bool g_traceAsked = _putenv_s("TORVANE_MEDIAGRAPH_TRACE", "1") == 0;
#else
const bool g_traceAsked = setenv("TORVANE_MEDIAGRAPH_TRACE", "1", 1) == 0;
#endif

// Debugger output goes to standard error; this keeps what is written there.
class CapturedStderr {
public:
    CapturedStderr() : m_path(m_dir.File("stderr.txt")) {
        EXPECT_TRUE(g_traceAsked);
        std::fflush(stderr);
        m_saved = dup(2);
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() {
        dup2(m_saved, 2);
        close(m_saved);
    }
    std::string Text() const {
        const std::vector<uint8_t> bytes = ReadWholeFile(m_path);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    TempDir m_dir;
    std::string m_path;
    int m_saved;
};

TEST(EngineLifecycle, RequestQuitNotifiesAndEndsBothThreads) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(PlaysPictures(host, 3));
    CapturedStderr output;
    EXPECT_TRUE(engine->IsRunning());
    engine->RequestQuit();
    EXPECT_FALSE(engine->IsRunning());
    const std::vector<Event> quit = host.Events(Ev::Quit);
    ASSERT_EQ(quit.size(), 1u);
    EXPECT_EQ(quit[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(WaitUntil([&] {
        const std::string text = output.Text();
        return HasTraceLine(text, "MediaGraph::Static_GraphThread:292") &&
               HasTraceLine(text, "MediaGraph::VideoRenderThread:635");
    })) << output.Text();
    // No command is carried out any more, and no picture comes.
    const size_t frames = host.Count(Ev::VideoFrame);
    EXPECT_GE(engine->Pause(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(engine->GetState(), Playing);
    EXPECT_EQ(host.Count(Ev::VideoFrame), frames);
}

// A host callback that outlasts Release's wait for the render thread: the
// engine must not be freed under the thread, which still has to finish its
// step once the callback returns.
TEST(EngineLifecycle, ReleaseWaitsForAThreadThatOutlastsTheTimeout) {
    RecordingCallback host;
    std::atomic<bool> block{false}, blocking{false};
    host.onVideoFrame = [&](const BITMAPINFOHEADER*, const uint8_t*) {
        if (!block.exchange(false)) return;
        blocking = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    };
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(PlaysPictures(host, 3));
    block = true;
    ASSERT_TRUE(WaitUntil([&] { return blocking.load(); }));
    CapturedStderr output;
    engine.Release();
    const std::string text = output.Text();
    const std::string notice = "a thread did not end within 10000 ms";
    const size_t first = text.find(notice);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(notice, first + 1), std::string::npos) << text;
}

TEST(EngineLifecycle, ReleaseWithoutInit) {
    IMediaGraph* graph = CreateEngine();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetState(), Stopped);
    EXPECT_EQ(graph->GetMediaType(), 0);
    EXPECT_FALSE(graph->HasVideo());
    graph->Release();
}

TEST(EngineLifecycle, ReleaseGivesBackSourcesOfOpensThatNeverRan) {
    MemorySource source(MediaPath("engine_av_160x120_2s.mp4"));
    IMediaGraph* graph = CreateEngine();
    ASSERT_EQ(graph->OpenSource(&source, nullptr), 1);
    graph->Release();
    EXPECT_TRUE(source.Released());
}

TEST(EngineLifecycle, CallbacksMayCallTheEngineWithoutDeadlock) {
    RecordingCallback host;
    Engine engine;
    IMediaGraph* graph = engine.get();
    const std::string clip = MediaPath("engine_av_160x120_2s.mp4");
    std::atomic<int> pictures{0}, sizeQueries{0};
    host.onVideoFrame = [&](const BITMAPINFOHEADER* header, const uint8_t* pixels) {
        double position = 0, duration = 0;
        graph->GetTimes(&position, &duration);
        graph->GetTimes(nullptr, nullptr);
        if (!header || !pixels) return;
        const int n = ++pictures;
        // Few enough commands that the graph thread, which carries out one
        // per turn (and sleeps 100 ms a turn while paused), keeps up.
        if (n % 10 == 5) {
            graph->Pause();
            graph->Play();
        }
        if (n % 10 == 7) graph->Seek(position > 1.0 ? 0.0 : position + 0.5);
        if (n % 10 != 0) return;
        // The media is closed and opened again while the host still looks
        // at the picture: the graph thread must wait until it is done.
        graph->OpenFile(clip.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        unsigned sum = 0;
        for (uint32_t i = 0; i < header->biSizeImage; ++i) sum += pixels[i];
        EXPECT_EQ(header->biSizeImage, static_cast<uint32_t>(header->biWidth * header->biHeight * 3)) << sum;
    };
    host.targetSize = [&](int*, int*) {
        double position = 0;
        graph->GetTimes(&position, nullptr);
        if (++sizeQueries % 50 == 0) {
            graph->Pause();
            graph->Seek(position);
            graph->Play();
        }
        return false;
    };
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(clip.c_str()), 1);
    ASSERT_TRUE(host.WaitForCount(Ev::Opened, 4))
        << pictures << " pictures, " << host.Count(Ev::VideoFrame) << " frames, state " << engine->GetState();
    ASSERT_TRUE(host.WaitForCount(Ev::TargetSize, 20));
    ASSERT_TRUE(WaitUntil([&] { return pictures >= 40; }));
    engine.Release();
}

TEST(EngineLifecycle, FiftyOpensWhilePlayingLoseNothing) {
    constexpr int kOpens = 50;
    const std::vector<uint8_t> bytes = ReadWholeFile(MediaPath("engine_av_160x120_2s.mp4"));
    std::vector<std::unique_ptr<MemorySource>> inner;
    std::vector<std::unique_ptr<FaultSource>> sources;
    for (int i = 0; i < kOpens; ++i) {
        inner.push_back(std::make_unique<MemorySource>(bytes));
        sources.push_back(std::make_unique<FaultSource>(*inner.back(), SourceFaults{}));
    }
    RecordingCallback host;
    {
        Engine engine;
        engine->Init(&host);
        for (int i = 0; i < kOpens; ++i) {
            ASSERT_GE(engine->OpenSource(sources[i].get(), &host), 1);
            ASSERT_TRUE(host.WaitForCount(Ev::Opened, static_cast<size_t>(i) + 1));
            ASSERT_TRUE(WaitForState(engine.get(), Playing));
            // The one before is closed and given back.
            if (i > 0) {
                EXPECT_EQ(sources[i - 1]->releases(), 1);
            }
        }
        ASSERT_TRUE(PlaysPictures(host, 5));
    }
    const std::vector<Event> opened = host.Events(Ev::Opened);
    ASSERT_EQ(opened.size(), static_cast<size_t>(kOpens));
    for (int i = 0; i < kOpens; ++i) {
        EXPECT_EQ(opened[i].source, sources[i].get());
        EXPECT_GE(opened[i].result, 1);
        EXPECT_EQ(sources[i]->releases(), 1);
        EXPECT_EQ(sources[i]->usesAfterRelease(), 0);
    }
}

}  // namespace
