// An engine on support/virtual_clock.h's clock, as the engine fuzzer runs
// it: with the silent output it plays as in real time, only without the
// waits. The pictures, the sound and the end keep their times on the
// engine's own clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

extern "C" {
#include <libavutil/cpu.h>
}

#include "engine/captured_trace.h"
#include "engine/media_graph.h"
#include "engine/scale_counter.h"
#include "support/memory_source.h"
#include "support/test_media.h"
#include "support/virtual_clock.h"
#include "support/wait.h"

namespace {

constexpr auto kBound = std::chrono::seconds(60);

// The render thread tells at its end how many pictures came too late.
const bool g_traceAsked = AskForTrace();

// A decoder's own threads do not take part in the clock: the work they do
// would take no time on it, and a picture they are late with would come
// late on it too. With one core counted the decoders decode on the graph
// thread, whose work the clock waits for.
const bool g_oneCore = (av_cpu_force_count(1), true);

// Counts the pictures shown while playing (once stopped at the end, the last
// one comes again at the slow cadence) and when, on the engine's clock. A
// slow host takes holdUs of the engine's time over each of them.
class PictureCounter : public IMediaGraphCallback {
public:
    explicit PictureCounter(VirtualClock& clock, uint64_t holdUs = 0) : m_clock(clock), m_holdUs(holdUs) {}
    int OnOpened(IMediaSource*, int result) override {
        opened = result;
        return 0;
    }
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int, double) override {
        IMediaGraph* engine = graph;
        if (!header || !pixels || !engine || engine->GetState() != Playing) return 0;
        const uint64_t now = m_clock.NowMicros();
        if (shown++ == 0) first = now;
        last = now;
        if (m_holdUs != 0) m_clock.WaitUntil(now + m_holdUs);
        return 0;
    }
    std::atomic<IMediaGraph*> graph{nullptr};
    std::atomic<int> opened{0};
    std::atomic<size_t> shown{0};
    std::atomic<uint64_t> first{0};
    std::atomic<uint64_t> last{0};

private:
    VirtualClock& m_clock;
    const uint64_t m_holdUs;
};

// What a run to the end left: the position at the end and the render
// thread's trace.
struct PlayedRun {
    double position = 0.0;
    std::string trace;
};

void PlayToTheEnd(VirtualClock& clock, PictureCounter& callback, PlayedRun& run,
                  const char* clip = "engine_av_160x120_2s.mp4") {
    MemorySource source(MediaPath(clip));
    IMediaGraph* graph = new MediaGraph(clock);
    callback.graph = graph;
    graph->Init(&callback);
    ASSERT_GE(graph->OpenSource(&source, &callback), 1);
    ASSERT_TRUE(WaitUntil([&] { return callback.opened != 0; }, kBound));
    ASSERT_EQ(callback.opened, 1);
    ASSERT_TRUE(WaitUntil([&] { return graph->GetState() == Playing; }, kBound));
    ASSERT_TRUE(WaitUntil([&] { return graph->GetState() == Stopped; }, kBound));
    graph->GetTimes(&run.position, nullptr);
    {
        CapturedStderr output;
        graph->Release();
        run.trace = output.Text();
    }
    EXPECT_TRUE(source.Released());
}

// 2 s, 50 pictures at 25 per second, mono sound at 44100 Hz.
TEST(EngineOnVirtualTime, PlaysAClipToItsEndWithItsPicturesPacedOnTheEnginesClock) {
    ASSERT_TRUE(g_traceAsked && g_oneCore);
    VirtualClock clock;
    PictureCounter callback(clock);
    PlayedRun run;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(clock, callback, run));
    const double position = run.position;
    const std::string& trace = run.trace;
    EXPECT_NEAR(position, 2.0, 0.2);
    // Each picture shown or dropped once; the first ones may come late, after
    // the decoder's first pictures, and be dropped.
    EXPECT_EQ(callback.shown + PicturesDroppedAsTooLate(trace), 50u);
    EXPECT_GE(callback.shown, 40u);
    // Shown at their moments: spread over the clip's length of the engine's
    // time (49 intervals of 40 ms, less what the first ones were late).
    const double span = static_cast<double>(callback.last - callback.first) / 1e6;
    EXPECT_GE(span, 1.4);
    EXPECT_LE(span, 2.0);
}

// Each second's pictures lie before its sound in the file, more of them
// than the picture queue holds: the read goes on past them to the sound,
// which would otherwise run dry and hold the pictures up with it.
TEST(EngineOnVirtualTime, PlaysAFileThatStoresPicturesAheadOfTheirSoundInItsLength) {
    ASSERT_TRUE(g_traceAsked && g_oneCore);
    VirtualClock clock;
    PictureCounter callback(clock);
    PlayedRun run;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(clock, callback, run, "engine_fragments_1080p_3s.mp4"));
    EXPECT_NEAR(run.position, 3.0, 0.2);
    EXPECT_EQ(callback.shown + PicturesDroppedAsTooLate(run.trace), 75u);
    EXPECT_GE(callback.shown, 65u);
    // 74 intervals of 40 ms on the engine's clock, less what the first
    // pictures were late, not held up while the sound waited.
    const double span = static_cast<double>(callback.last - callback.first) / 1e6;
    EXPECT_GE(span, 2.4);
    EXPECT_LE(span, 3.0);
}

// A host that takes three intervals over each picture: the two pictures
// that came due meanwhile are dropped, and a dropped picture is never
// converted. At the end the last picture may be converted once more, to be
// shown again while stopped.
TEST(EngineOnVirtualTime, PicturesDroppedForASlowHostAreNotConverted) {
    ASSERT_TRUE(g_traceAsked && g_oneCore);
    VirtualClock clock;
    PictureCounter callback(clock, 120000);
    const size_t scaledBefore = ScaledPictures();
    PlayedRun run;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(clock, callback, run));
    const size_t scaled = ScaledPictures() - scaledBefore;
    const size_t dropped = PicturesDroppedAsTooLate(run.trace);
    EXPECT_EQ(callback.shown + dropped, 50u);
    EXPECT_GE(dropped, 25u);
    EXPECT_GE(scaled, callback.shown.load());
    EXPECT_LE(scaled, callback.shown + 1) << dropped << " dropped";
    // The dropped pictures still moved the position to the end.
    EXPECT_NEAR(run.position, 2.0, 0.2);
}

}  // namespace
