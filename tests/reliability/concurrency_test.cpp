// Engines side by side with thumbnails, hosts that call back into the engine
// from inside its callbacks, and a storm of commands from several threads:
// no deadlock, nothing for ThreadSanitizer, every engine released.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/shared_library.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/test_media.h"

namespace {

// Limits a single wait, not a whole test: PlayThrough makes four such waits, so a stuck engine can
// use it up four times before Release is tried.
constexpr std::chrono::milliseconds kTimeoutMs{30000};
constexpr int kReleaseTimeoutS = 60;

const std::vector<std::string> kEightClips = {"rel_h264_aac_160x120.mp4", "rel_h264_aac_faststart.mp4",
                                              "rel_mpeg4_mp3.avi",        "rel_vp8_vorbis.webm",
                                              "rel_mpeg2_mp2.ts",         "rel_mjpeg_pcm.mkv",
                                              "rel_flv1_adpcm.flv",       "rel_theora_opus.ogg"};

// Opens clip, waits for OnOpened and pictures, seeks, pauses and plays, then
// releases the engine.
void PlayThrough(const std::string& clip) {
    // The trace belongs to the thread that sets it, so it is set here, on the thread that plays
    // the clip, and failures of eight parallel runs stay apart.
    SCOPED_TRACE(clip);
    // The engine gets a bare pointer to this object, so it must outlive the Release below.
    RecordingCallback callback;
    IMediaGraph* graph = Library().CreateMediaGraph();
    // A failed ASSERT leaves only this function; the other engines and the test itself go on.
    ASSERT_NE(graph, nullptr);
    graph->Init(&callback);
    int result = 0;
    // The return value only tells that the open was accepted. Whether the clip opened comes later,
    // in the result that WaitForOpened fills.
    EXPECT_GE(graph->OpenFile(MediaPath(clip).c_str()), 1);
    EXPECT_TRUE(callback.WaitForOpened(1, &result, kTimeoutMs));
    EXPECT_GE(result, 1);
    EXPECT_TRUE(callback.WaitForCount(Ev::VideoFrame, 15, kTimeoutMs));
    graph->Seek(1.0);
    // The target is the count at this moment plus five. A picture already on its way before the
    // seek may count too, so this shows that pictures keep coming, not where they come from.
    EXPECT_TRUE(callback.WaitForCount(Ev::VideoFrame, callback.Count(Ev::VideoFrame) + 5, kTimeoutMs));
    graph->Pause();
    graph->Play();
    EXPECT_TRUE(callback.WaitForCount(Ev::VideoFrame, callback.Count(Ev::VideoFrame) + 5, kTimeoutMs));
    RunBounded("Release of " + clip, kReleaseTimeoutS, [graph] { graph->Release(); });
    // Checked after Release, so that pictures delivered up to the very end are covered.
    EXPECT_EQ(callback.BadPictures(), 0) << callback.FirstBadPicture();
}

// A thumbnail made while eight engines play is the very thumbnail made alone.
TEST(Concurrency, EightEnginesPlayWhileThumbnailsAreMade) {
    // Filled before any other thread starts. Afterwards only the thumbnailer looks things up in
    // it, and each key already exists, so operator[] inserts nothing.
    std::map<std::string, Thumbnail> alone;
    for (const std::string& clip : kEightClips) alone[clip] = ThumbnailOfFile(MediaPath(clip));
    std::atomic<bool> enginesDone{false};
    std::atomic<int> thumbnails{0};
    std::thread thumbnailer([&] {
        // The flag is looked at only between rounds, so a round under way when the engines finish
        // still makes all its thumbnails.
        while (!enginesDone)
            for (const std::string& clip : kEightClips) {
                const Thumbnail again = ThumbnailOfFile(MediaPath(clip));
                EXPECT_EQ(again.result, alone[clip].result) << clip;
                EXPECT_TRUE(again.bytes == alone[clip].bytes) << clip << ": thumbnail differs";
                ++thumbnails;
            }
    });
    std::vector<std::thread> engines;
    // Capturing clip by reference is sound because it names an element of kEightClips, which
    // outlives the threads, and not a copy local to the loop.
    for (const std::string& clip : kEightClips) engines.emplace_back([&clip] { PlayThrough(clip); });
    for (std::thread& engine : engines) engine.join();
    // Must come before the join below: the thumbnailer loops until it sees this flag.
    enginesDone = true;
    thumbnailer.join();
    // Guards against an empty pass: had the engines finished before the thumbnailer's first check,
    // nothing would have been compared.
    EXPECT_GT(thumbnails, 0);
}

// A host that drives the engine from inside every callback it gets.
class ReentrantCallback : public RecordingCallback {
public:
    // While this is null the overrides make no engine calls. It is atomic because the test's
    // thread sets it and callbacks may read it on another.
    std::atomic<IMediaGraph*> m_pGraph{nullptr};

    int OnPosition(double position, double end) override {
        if (IMediaGraph* graph = m_pGraph) {
            double now = 0.0;
            double duration = 0.0;
            graph->GetTimes(&now, &duration);
            // Mute alternates and the volume runs from 0 to 100: the third call sets volume 3
            // unmuted, the hundredth sets 100 muted, the 101st sets 0 unmuted.
            bool mute = (++m_positions % 2) == 0;
            graph->SetVolume(m_positions % 101, &mute);
            graph->GetState();
        }
        return RecordingCallback::OnPosition(position, end);
    }
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) override {
        if (IMediaGraph* graph = m_pGraph) {
            // Over the first 60 pictures this pauses and plays six times, and the line below seeks
            // at pictures 25 and 50. Picture 50 does both, in that order.
            if (++m_pictures % 10 == 0) {
                graph->Pause();
                graph->Play();
            }
            if (m_pictures % 25 == 0) graph->Seek(0.5);
            double now = 0.0;
            double duration = 0.0;
            graph->GetTimes(&now, &duration);
        }
        // The picture is recorded only after the engine calls above have returned. A call that
        // deadlocks therefore keeps the count from rising, and the test's WaitForCount runs out.
        return RecordingCallback::OnVideoFrame(header, pixels, size, position);
    }
    int OnVideoSize(int width, int height) override {
        if (IMediaGraph* graph = m_pGraph) {
            graph->Seek(0.5);
            graph->GetState();
            graph->HasVideo();
        }
        return RecordingCallback::OnVideoSize(width, height);
    }
    bool GetTargetSize(int* width, int* height) override {
        IMediaGraph* graph = m_pGraph;
        if (!graph) return false;
        graph->SetVolume(-1, nullptr);
        int volume = 0;
        graph->GetVolume(&volume);
        // Nineteen calls of twenty return false and leave width and height unwritten. Call 20 asks
        // for 112x80, call 40 for 128x88, call 60 for 144x72 and call 80 for 96x80, so the size
        // keeps changing during play.
        if (++m_targets % 20 != 0) return false;
        graph->Play();
        *width = 96 + 16 * (m_targets / 20 % 4);
        *height = 72 + 8 * (m_targets / 20 % 3);
        return true;
    }

private:
    std::atomic<int> m_positions{0};
    std::atomic<int> m_pictures{0};
    std::atomic<int> m_targets{0};
};

class Reentrant : public testing::TestWithParam<std::string> {};

TEST_P(Reentrant, CallbacksThatCallTheEngineDoNotDeadlock) {
    ReentrantCallback callback;
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    // Set before Init, so that even the earliest callback finds the engine. It stays set through
    // Release, so callbacks that arrive during it call the engine as well.
    callback.m_pGraph = graph;
    graph->Init(&callback);
    int result = 0;
    EXPECT_GE(graph->OpenFile(MediaPath(GetParam()).c_str()), 1);
    EXPECT_TRUE(callback.WaitForOpened(1, &result, kTimeoutMs));
    EXPECT_GE(result, 1);
    // Sixty pictures are enough for OnVideoFrame to reach both its pause and its seek branch
    // several times. The mp3 has to deliver them too.
    EXPECT_TRUE(callback.WaitForCount(Ev::VideoFrame, 60, kTimeoutMs));
    RunBounded("Release", kReleaseTimeoutS, [graph] { graph->Release(); });
    EXPECT_EQ(callback.BadPictures(), 0) << callback.FirstBadPicture();
}

INSTANTIATE_TEST_SUITE_P(Clips, Reentrant,
                         testing::Values("rel_h264_aac_160x120.mp4", "rel_vp9_only.mkv", "rel_tone_mono.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name: "rel_vp9_only.mkv" becomes "rel_vp9_only_mkv". The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Host threads post every kind of command at once, opens of fresh sources
// among them, and release the engine with much still queued: every source
// the engine was given is released exactly once.
TEST(Concurrency, CommandStormFromSeveralThreads) {
    constexpr int kThreads = 3;
    constexpr int kCommandsPerThread = 400;
    const std::vector<uint8_t> clip = ReadMedium("rel_h264_aac_160x120.mp4");
    // Guards the three vectors below, which several host threads extend through open.
    std::mutex sourcesMutex;
    // The engine and each FaultSource hold on to addresses, so the objects sit behind unique_ptr
    // and stay put when the vectors grow. Declared before sources, the memories are also destroyed
    // after them.
    std::vector<std::unique_ptr<MemorySource>> memories;
    std::vector<std::unique_ptr<FaultSource>> sources;
    // Whether the engine took each source: an open the full queue refused
    // leaves it with its caller.
    std::vector<bool> taken;
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    // Registers a new source under the lock, then calls the engine without it, so opens from
    // different threads can really overlap. The index is remembered because other threads may
    // append in between.
    auto open = [&](IMediaGraphCallback* to) {
        size_t index = 0;
        FaultSource* source = nullptr;
        {
            std::lock_guard<std::mutex> lock(sourcesMutex);
            memories.push_back(std::make_unique<MemorySource>(clip));
            sources.push_back(std::make_unique<FaultSource>(*memories.back(), SourceFaults{}));
            source = sources.back().get();
            index = sources.size() - 1;
            taken.push_back(false);
        }
        const int queued = graph->OpenSource(source, to);
        std::lock_guard<std::mutex> lock(sourcesMutex);
        // Needs the lock even though each call writes its own element: vector<bool> packs its
        // flags into shared words, and a push_back elsewhere may move them.
        taken[index] = queued >= 1;
        return queued;
    };

    RecordingCallback callback;
    graph->Init(&callback);
    int result = 0;
    ASSERT_GE(open(&callback), 1);
    // The storm starts only once the first clip is open, so the commands meet an engine with media
    // and not just an empty one.
    ASSERT_TRUE(callback.WaitForOpened(1, &result, kTimeoutMs));
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t)
        hosts.emplace_back([&, t] {
            // Fixed seeds give each thread the same commands in every run; only the way the
            // threads interleave varies.
            std::mt19937 random(1234 + t);
            for (int i = 0; i < kCommandsPerThread; ++i) {
                double position = 0.0;
                double duration = 0.0;
                int volume = 0;
                bool mute = random() % 2;
                switch (random() % 12) {
                    case 0: graph->Play(); break;
                    case 1: graph->Pause(); break;
                    case 2: graph->Stop(); break;
                    // Positions from 0.00 to 2.99 seconds.
                    case 3: graph->Seek(static_cast<double>(random() % 300) / 100.0); break;
                    case 4: graph->SetVolume(static_cast<int>(random() % 102) - 1, &mute); break;
                    case 5: graph->GetVolume(&volume); break;
                    case 6: graph->GetTimes(&position, &duration); break;
                    case 7: graph->Close(static_cast<int>(random() % 3)); break;
                    case 8: graph->HasVideo(); graph->GetMediaType(); break;
                    case 9: graph->GetState(); graph->IsRunning(); break;
                    case 10:
                        // Only rounds 0, 40, up to 360 can open, and only when the draw is 10: at
                        // most ten opens per thread, so 31 sources at the very most with the first
                        // one.
                        if (i % 40 == 0) open(&callback);
                        break;
                    default: std::this_thread::sleep_for(std::chrono::milliseconds(1)); break;
                }
            }
        });
    // All hosts must be done before Release, since none may call the graph after it. From here on
    // no host thread touches the vectors either.
    for (std::thread& host : hosts) host.join();
    RunBounded("Release", kReleaseTimeoutS, [graph] { graph->Release(); });
    EXPECT_EQ(callback.BadPictures(), 0) << callback.FirstBadPicture();
    for (size_t i = 0; i < sources.size(); ++i) {
        // Zero matters as much as one: releasing a refused source would take it from a caller who
        // still owns it.
        EXPECT_EQ(sources[i]->releases(), taken[i] ? 1 : 0) << "source " << i;
        EXPECT_EQ(sources[i]->usesAfterRelease(), 0) << "source " << i;
    }
}

// An engine given an open but never Init carries nothing out; its Release
// still gives the source back.
TEST(Concurrency, ReleaseGivesBackTheSourceOfAnOpenStillQueued) {
    MemorySource memory(ReadMedium("rel_h264_aac_160x120.mp4"));
    FaultSource source(memory, {});
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    // Without Init the open is still accepted, and simply waits in the queue.
    ASSERT_EQ(graph->OpenSource(&source, nullptr), 1);
    RunBounded("Release", kReleaseTimeoutS, [graph] { graph->Release(); });
    EXPECT_EQ(source.releases(), 1);
    // No reads shows that the source was given back without the open ever being carried out.
    EXPECT_EQ(source.reads(), 0);
}

}  // namespace
