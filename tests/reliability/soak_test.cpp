// Long runs: one engine through hundreds of open, play, seek and close
// cycles, and hundreds of engines made and released. Nothing may leak (the
// asan preset's LeakSanitizer sees to that), no thread may stay behind, and
// the resident memory must settle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/shared_library.h"
#include "reliability/library_host.h"
#include "support/test_media.h"
#include "support/wait.h"

namespace {

constexpr int kCycles = 500;
constexpr int kSettledAfterCycles = 50;
constexpr int kEngines = 200;
constexpr size_t kEnginesAtOnce = 4;
constexpr std::chrono::milliseconds kTimeoutMs{20000};
constexpr long kRssSlackKiB = 6 * 1024;
// Memory that a sanitizer's allocator holds back says nothing about ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

// Mostly without sound: an open of media with sound restarts the sound
// output, a large part of a cycle's time, so one cycle in four has it.
const std::vector<std::string> kClips = {"rel_soak_h264_only_100fps.mp4", "rel_soak_mpeg4_only_100fps.avi",
                                         "rel_soak_vp8_only_100fps.webm", "rel_soak_h264_100fps.mp4"};

// The soaks ask for counts only, so the callback's memory stays flat.
class ClosingCallback : public RecordingCallback {
public:
    ClosingCallback() : RecordingCallback(Keep::CountsOnly) {}
    int OnClosed(int cookie) override {
        m_lastCookie = cookie;
        return 0;
    }
    std::atomic<int> m_lastCookie{0};
};

// Creates an engine, plays a clip briefly and releases it, so that whatever
// the process keeps for good (SDL's and FFmpeg's own state) is in place
// before anything is counted.
void WarmUp() {
    RecordingCallback callback(RecordingCallback::Keep::CountsOnly);
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    graph->Init(&callback);
    int result = 0;
    ASSERT_GE(graph->OpenFile(MediaPath(kClips[0]).c_str()), 1);
    EXPECT_TRUE(callback.WaitForOpened(1, &result, kTimeoutMs));
    EXPECT_TRUE(callback.WaitForCount(Ev::VideoFrame, 3, kTimeoutMs));
    RunBounded("Release", 60, [graph] { graph->Release(); });
}

// Resident memory at the end must stay near where it had settled.
void ExpectResidentSettled(const char* what, long settledKiB, long endKiB) {
    std::printf("resident after %d %s: %ld KiB, at the end: %ld KiB\n", kSettledAfterCycles, what, settledKiB, endKiB);
    testing::Test::RecordProperty("settled_kib", std::to_string(settledKiB));
    testing::Test::RecordProperty("end_kib", std::to_string(endKiB));
    if (kRssMeaningful) {
        EXPECT_LE(endKiB - settledKiB, kRssSlackKiB);
    }
}

// The engine's threads may take a moment to vanish from /proc after they
// were joined.
int ThreadsOnceSettled(int expected) {
    int threads = ThreadCount();
    WaitUntil([&] { return (threads = ThreadCount()) == expected; }, std::chrono::seconds(2));
    return threads;
}

TEST(Soak, OneEngineOpensPlaysSeeksAndClosesHundredsOfTimes) {
    WarmUp();
    const int threadsBefore = ThreadCount();
    ClosingCallback callback;
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    graph->Init(&callback);
    long settledKiB = 0;
    for (int cycle = 0; cycle < kCycles && !HasFailure(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const std::string& clip = kClips[cycle % kClips.size()];
        ASSERT_GE(graph->OpenFile(MediaPath(clip).c_str()), 1);
        int result = 0;
        ASSERT_TRUE(callback.WaitForOpened(cycle + 1, &result, kTimeoutMs));
        ASSERT_GE(result, 1) << clip;
        ASSERT_TRUE(callback.WaitForCount(Ev::VideoFrame, callback.Count(Ev::VideoFrame) + 1, kTimeoutMs));
        // Carried out in order: the seek runs before the stop that Close
        // posts, and the next open after both.
        graph->Seek(1.0);
        graph->Close(cycle + 1);
        EXPECT_EQ(callback.m_lastCookie, cycle + 1);
        if (cycle + 1 == kSettledAfterCycles) settledKiB = ResidentKiB();
    }
    RunBounded("Release", 60, [graph] { graph->Release(); });
    const long endKiB = ResidentKiB();
    EXPECT_EQ(callback.BadPictures(), 0) << callback.FirstBadPicture();
    EXPECT_EQ(ThreadsOnceSettled(threadsBefore), threadsBefore);
    ExpectResidentSettled("cycles", settledKiB, endKiB);
}

TEST(Soak, HundredsOfEnginesPlayBrieflyAndGo) {
    WarmUp();
    const int threadsBefore = ThreadCount();
    long settledKiB = 0;
    RunInParallel(kEngines, kEnginesAtOnce, [&](size_t i) {
        SCOPED_TRACE("engine " + std::to_string(i));
        RecordingCallback callback(RecordingCallback::Keep::CountsOnly);
        IMediaGraph* graph = Library().CreateMediaGraph();
        ASSERT_NE(graph, nullptr);
        graph->Init(&callback);
        int result = 0;
        EXPECT_GE(graph->OpenFile(MediaPath(kClips[i % kClips.size()]).c_str()), 1);
        EXPECT_TRUE(callback.WaitForOpened(1, &result, kTimeoutMs));
        EXPECT_GE(result, 1);
        EXPECT_TRUE(callback.WaitForCount(Ev::VideoFrame, 3, kTimeoutMs));
        RunBounded("Release", 60, [graph] { graph->Release(); });
        EXPECT_EQ(callback.BadPictures(), 0) << callback.FirstBadPicture();
        if (i == kSettledAfterCycles) settledKiB = ResidentKiB();
    });
    const long endKiB = ResidentKiB();
    EXPECT_EQ(ThreadsOnceSettled(threadsBefore), threadsBefore);
    ExpectResidentSettled("engines", settledKiB, endKiB);
}

}  // namespace
