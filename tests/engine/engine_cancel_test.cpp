// An open that takes long stops as soon as the host no longer wants it:
// Release, Close and another open each end it at once, where it would
// otherwise run on for seconds. The slow open is a 1 GiB WAV whose short
// data chunk is followed by zeros, which libavformat walks as empty chunks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/engine_host.h"
#include "support/sparse_wav.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The walk of the zeros takes seconds; the open is caught well inside it,
// and what stops it is given a bound far longer than it needs.
constexpr milliseconds kIntoTheOpen{500};
constexpr seconds kStopsWithin{3};

class SlowOpen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteSparseWav(m_path, int64_t{1} << 30));
        m_engine->Init(&m_host);
        ASSERT_GE(m_engine->OpenFile(m_path.c_str()), 1);
        std::this_thread::sleep_for(kIntoTheOpen);
    }

    TempDir m_dir;
    const std::string m_path = m_dir.File("zeros_after_data.wav");
    RecordingCallback m_host;
    Engine m_engine;
};

TEST_F(SlowOpen, ReleaseStopsIt) {
    const auto start = std::chrono::steady_clock::now();
    m_engine.Release();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStopsWithin);
    EXPECT_LE(m_host.Count(Ev::Opened), 1u);
}

TEST_F(SlowOpen, CloseStopsIt) {
    m_engine->Close(0);
    int result = 1;
    ASSERT_TRUE(m_host.WaitForOpened(1, &result, kStopsWithin));
    EXPECT_LE(result, 0);
    EXPECT_TRUE(WaitForState(m_engine.get(), Stopped));
}

TEST_F(SlowOpen, ANewOpenStopsIt) {
    ASSERT_GE(m_engine->OpenFile(MediaPath("engine_av_160x120_2s.mp4").c_str()), 1);
    int result = 1;
    ASSERT_TRUE(m_host.WaitForOpened(1, &result, kStopsWithin));
    EXPECT_LE(result, 0);
    ASSERT_TRUE(m_host.WaitForOpened(2, &result));
    EXPECT_GE(result, 1);
    EXPECT_TRUE(WaitForState(m_engine.get(), Playing));
}

}  // namespace
