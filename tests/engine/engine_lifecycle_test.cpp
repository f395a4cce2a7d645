// An engine's life as a host sees it: several at once, close and quit
// notices, release in every state, callbacks that call back in, and opening
// file after file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/captured_trace.h"
#include "engine/engine_host.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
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

// The trace reaches standard error only when asked for; these tests read it,
// so they ask, before the library starts any thread.
const bool g_traceAsked = AskForTrace();

TEST(EngineLifecycle, RequestQuitNotifiesAndEndsBothThreads) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(PlaysPictures(host, 3));
    CapturedStderr output;
    EXPECT_TRUE(g_traceAsked);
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
    EXPECT_TRUE(g_traceAsked);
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

// Which host callback does something inside itself.
enum class Inside { Opened, Position, VideoFrame, TargetSize };

const char* Name(Inside inside) {
    switch (inside) {
    case Inside::Opened: return "OnOpened";
    case Inside::Position: return "OnPosition";
    case Inside::VideoFrame: return "OnVideoFrame";
    case Inside::TargetSize: return "GetTargetSize";
    }
    return "";
}

// Runs act once, inside the callback of that kind, once the media is open
// (for OnOpened: the first successful open; for the pictures: the third).
void ActOnceInside(RecordingCallback& host, Inside inside, std::function<void()> act) {
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto pictures = std::make_shared<std::atomic<int>>(0);
    auto run = [once, act] {
        if (!once->exchange(true)) act();
    };
    switch (inside) {
    case Inside::Opened:
        host.onOpened = [run](IMediaSource*, int result) {
            if (result > 0) run();
        };
        break;
    case Inside::Position:
        host.onVideoFrame = [pictures](const BITMAPINFOHEADER*, const uint8_t* pixels) { *pictures += pixels != nullptr; };
        host.onPosition = [run, pictures](double) {
            if (*pictures >= 3) run();
        };
        break;
    case Inside::VideoFrame:
        host.onVideoFrame = [run, pictures](const BITMAPINFOHEADER*, const uint8_t* pixels) {
            if ((*pictures += pixels != nullptr) >= 3) run();
        };
        break;
    case Inside::TargetSize:
        host.targetSize = [run, &host](int*, int*) {
            if (host.Count(Ev::Opened) >= 1) run();
            return false;
        };
        break;
    }
}

struct WaitInside {
    Inside inside;
    bool open;  // also waits for an open to be carried out
};

class EngineWaitInside : public testing::TestWithParam<WaitInside> {};

// A host that waits inside a callback for a pause, a seek and an open that
// it posted there to be carried out: the graph thread needs nothing the
// render thread holds.
TEST_P(EngineWaitInside, APausedSeekAndAnOpenAreCarriedOut) {
    constexpr auto kBound = std::chrono::seconds(5);
    const std::string clip = MediaPath("engine_av_160x120_2s.mp4");
    RecordingCallback host;
    Engine engine;
    IMediaGraph* graph = engine.get();
    std::atomic<bool> done{false}, paused{false}, sought{false}, opened{false};
    ActOnceInside(host, GetParam().inside, [&] {
        graph->Pause();
        paused = WaitUntil([&] { return graph->GetState() == Paused; }, kBound);
        // A seek while paused ends playing.
        graph->Seek(0.0);
        sought = WaitUntil([&] { return graph->GetState() == Playing; }, kBound);
        if (GetParam().open) {
            const size_t before = host.Count(Ev::Opened);
            graph->OpenFile(clip.c_str());
            opened = host.WaitForCount(Ev::Opened, before + 1, kBound);
        }
        done = true;
    });
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(clip.c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(sought);
    EXPECT_EQ(opened.load(), GetParam().open);
    // And playing goes on.
    const size_t frames = host.Count(Ev::VideoFrame);
    EXPECT_TRUE(host.WaitForCount(Ev::VideoFrame, frames + 5));
}

// Inside OnVideoFrame the host holds the picture that an open replaces, so
// an open cannot be waited for there.
INSTANTIATE_TEST_SUITE_P(Callbacks, EngineWaitInside,
                         testing::Values(WaitInside{Inside::Position, true}, WaitInside{Inside::VideoFrame, false}),
                         [](const testing::TestParamInfo<WaitInside>& info) { return Name(info.param.inside); });

class EngineReleaseInside : public testing::TestWithParam<Inside> {};

size_t ThreadsOfThisProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Release from inside a callback cannot wait for the thread it runs on: it
// returns at once, and the engine goes by itself once the callback is over,
// closing the media on the way.
TEST_P(EngineReleaseInside, ReturnsAndTheEngineEndsByItself) {
    MemorySource source(MediaPath("engine_av_160x120_2s.mp4"));
    RecordingCallback host;
    IMediaGraph* graph = CreateEngine();
    ASSERT_NE(graph, nullptr);
    std::atomic<bool> returned{false};
    std::atomic<size_t> eventsAtRelease{0};
    ActOnceInside(host, GetParam(), [&] {
        graph->Release();
        eventsAtRelease = host.Events().size();
        returned = true;
    });
    CapturedStderr output;
    EXPECT_TRUE(g_traceAsked);
    // A sanitizer starts a thread of its own with the first one there is.
    std::thread([] {}).join();
    const size_t threadsBefore = ThreadsOfThisProcess();
    graph->Init(&host);
    ASSERT_GE(graph->OpenSource(&source, &host), 1);
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    ASSERT_TRUE(WaitUntil([&] {
        const std::string text = output.Text();
        return source.Released() && HasTraceLine(text, "MediaGraph::Static_GraphThread:292") &&
               HasTraceLine(text, "MediaGraph::VideoRenderThread:635");
    })) << output.Text();
    const std::string text = output.Text();
    const std::string notice = "MediaGraph::Release: called on an engine thread";
    const size_t first = text.find(notice);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(notice, first + 1), std::string::npos) << text;
    // Every thread the engine started ends, the one that freed it included.
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= threadsBefore; }))
        << ThreadsOfThisProcess() << " threads, " << threadsBefore << " before";
    // On the render thread nothing is called after it: what was recorded
    // since is only the callback it was called in.
    if (GetParam() != Inside::Opened) {
        const Ev kind = GetParam() == Inside::Position     ? Ev::Position
                        : GetParam() == Inside::VideoFrame ? Ev::VideoFrame
                                                           : Ev::TargetSize;
        const std::vector<Event> events = host.Events();
        EXPECT_LE(events.size(), eventsAtRelease + 1);
        for (size_t i = eventsAtRelease; i < events.size(); ++i) EXPECT_EQ(events[i].kind, kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Callbacks, EngineReleaseInside,
                         testing::Values(Inside::Opened, Inside::Position, Inside::VideoFrame, Inside::TargetSize),
                         [](const testing::TestParamInfo<Inside>& info) { return Name(info.param); });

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

// How a host goes on from one file to the next on the same engine.
enum class Next { OpenWhilePlaying, CloseThenOpen, OpenAfterTheEnd };

const char* Name(Next next) {
    switch (next) {
    case Next::OpenWhilePlaying: return "OpenWhilePlaying";
    case Next::CloseThenOpen: return "CloseThenOpen";
    case Next::OpenAfterTheEnd: return "OpenAfterTheEnd";
    }
    return "";
}

class EngineNextFile : public testing::TestWithParam<Next> {};

// The second file, of another size, plays to its own end with its own size,
// pictures and times, however the first was left.
TEST_P(EngineNextFile, PlaysToItsOwnEnd) {
    RecordingCallback host;
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(PlaysPictures(host, 5));
    if (GetParam() == Next::CloseThenOpen) {
        engine->Close(1);
        ASSERT_TRUE(WaitForState(engine.get(), Stopped));
    }
    if (GetParam() == Next::OpenAfterTheEnd) {
        ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    }

    // 64 x 48 with sound, 2.02 s from its start.
    ASSERT_GE(engine->OpenFile(MediaPath("engine_end_start_10s_2s.mp4").c_str()), 1);
    int result = 0;
    ASSERT_TRUE(host.WaitForOpened(2, &result));
    ASSERT_GE(result, 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    EXPECT_EQ(engine->GetMediaType(), 3);
    double position = 0, duration = 0;
    engine->GetTimes(&position, &duration);
    EXPECT_NEAR(position, 2.02, 0.1);
    EXPECT_NEAR(duration, 2.02, 0.1);

    const std::vector<Event> events = host.Events();
    size_t opened = 0, sizes = 0, pictures = 0;
    for (const Event& e : events) {
        if (e.kind == Ev::Opened) ++opened;
        if (opened < 2) continue;
        if (e.kind == Ev::VideoSize) {
            ++sizes;
            EXPECT_EQ(e.width, 64);
            EXPECT_EQ(e.height, 48);
        }
        if (e.kind == Ev::VideoFrame && e.pixels) {
            ++pictures;
            EXPECT_EQ(e.width, 64);
            EXPECT_EQ(e.height, 48);
        }
    }
    EXPECT_EQ(sizes, 1u);
    // 25 a second for 2 s; a loaded machine may drop a few late ones.
    EXPECT_GE(pictures, 25u);
    EXPECT_EQ(host.BadPictures(), 0) << host.FirstBadPicture();
}

INSTANTIATE_TEST_SUITE_P(Ways, EngineNextFile,
                         testing::Values(Next::OpenWhilePlaying, Next::CloseThenOpen, Next::OpenAfterTheEnd),
                         [](const testing::TestParamInfo<Next>& info) { return Name(info.param); });

}  // namespace
