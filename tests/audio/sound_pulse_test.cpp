// The PulseAudio backend on a private server with a null sink: what it plays
// reaches the sink, its play cursor trails what it took by the server's
// buffering, and a server that goes away loses the buffer until one answers
// again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "audio/pcm_samples.h"
#include "audio/pulse_process.h"
#include "audio/sound_env.h"
#include "platform/sound_device.h"
#include "pulse_recorder.h"
#include "pulse_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

// libpulse synchronises its threads in ways the sanitizers cannot see and
// keeps a few blocks to the end of the process; only its own code is excused.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:libpulse.so.0\ncalled_from_lib:libpulsecommon-16.1.so\nrace:libpulse\n";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libpulse\n"; }

using namespace platform;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBytes = 32768;

// A buffer on the PulseAudio backend, playing a 1 kHz tone at half scale.
class PulseBuffer {
public:
    explicit PulseBuffer(uint32_t bytes = kBytes) : m_bytes(bytes) {}
    // The device and the buffer, silent.
    bool Create() {
        if (SoundCreate(&m_device) != kSoundOk) return false;
        const SoundBufferDesc desc{kSoundBufferDescSize, 0, m_bytes, 0, &m_format};
        return m_device->CreateSoundBuffer(&desc, &m_buffer) == kSoundOk;
    }
    bool Open() {
        if (!Create()) return false;
        void* p1 = nullptr;
        uint32_t l1 = 0;
        if (m_buffer->Lock(0, m_bytes, &p1, &l1, nullptr, nullptr, 0) != kSoundOk) return false;
        auto* s = static_cast<int16_t*>(p1);
        // 8192 frames: a whole number of 1 kHz cycles at 48 kHz is 48, so
        // the loop has a seam; the amplitude and the frequency still hold.
        for (uint32_t i = 0; i < l1 / 2; ++i)
            s[i] = static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * 1000.0 * (i / 2) / kRate));
        return m_buffer->Unlock(p1, l1, nullptr, 0) == kSoundOk;
    }
    ~PulseBuffer() {
        if (m_buffer) m_buffer->Release();
        if (m_device) m_device->Release();
    }
    SoundBuffer* operator->() { return m_buffer; }
    uint32_t Lag() {
        uint32_t play = 0, write = 0;
        m_buffer->GetCurrentPosition(&play, &write);
        return (write - play + m_bytes) % m_bytes;
    }
    uint32_t bytes() const { return m_bytes; }

private:
    const uint32_t m_bytes;
    const SoundPcmFormat m_format = Pcm<SoundPcmFormat>(2, kRate);
    SoundDevice* m_device = nullptr;
    SoundBuffer* m_buffer = nullptr;
};

// Records the server's sink and plays the buffer's tone for 300 ms.
testing::AssertionResult PlayToneRecorded(lipsync::PulseServer& server, lipsync::PulseRecorder& recorder,
                                          PulseBuffer& buffer) {
    if (!recorder.Start(server.monitor())) return testing::AssertionFailure() << "the recorder did not start";
    if (!buffer.Open()) return testing::AssertionFailure() << "no buffer";
    if (buffer->Play(0, 0, kSoundPlayLooping) != kSoundOk) return testing::AssertionFailure() << "Play failed";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return testing::AssertionSuccess();
}

TEST(PulseOutput, PlaysIntoTheSinkWithItsCursorBehindWhatItTook) {
    TempDir dir;
    ScopedEnv backend("MG_SOUND", "pulse");
    lipsync::PulseServer server(dir.path(), "mgtest", kRate);
    if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here (is the pulseaudio package installed?)";
    lipsync::PulseRecorder recorder;
    PulseBuffer buffer;
    ASSERT_TRUE(PlayToneRecorded(server, recorder, buffer));
    // The server holds at most its target of 40 ms (7680 bytes) and takes
    // some before it plays any.
    std::vector<uint32_t> lags;
    for (int i = 0; i < 20; ++i) {
        lags.push_back(buffer.Lag());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (uint32_t lag : lags) EXPECT_LE(lag, 7680u * 2);
    EXPECT_GT(*std::max_element(lags.begin(), lags.end()), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    buffer->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    recorder.Stop();

    const std::vector<int16_t>& heard = recorder.samples();
    const size_t loud = std::count_if(heard.begin(), heard.end(), [](int16_t s) { return std::abs(s) > 12000; });
    // Half a second of tone at least: about a third of its samples are above
    // three quarters of its amplitude.
    EXPECT_GT(loud, lipsync::PulseRecorder::kRate / 2 / 4) << "of " << heard.size();
    for (int16_t s : heard) ASSERT_LE(std::abs(s), 16100);
}

// A buffer stopped mid-tone, filled with silence and played again. Moved to
// its write cursor while stopped (the engine's seek), none of the tone the
// server still held is heard after the second Play; only stopped (a
// pause), that tone plays on and nothing is lost.
TEST(PulseOutput, AStoppedBufferMovedDropsTheSoundTheServerHeld) {
    TempDir dir;
    ScopedEnv backend("MG_SOUND", "pulse");
    lipsync::PulseServer server(dir.path(), "mgtest", kRate);
    if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here";
    struct Case {
        const char* what;
        bool moved;
    };
    for (const Case& c : {Case{"moved", true}, Case{"paused", false}}) {
        SCOPED_TRACE(c.what);
        lipsync::PulseRecorder recorder;
        PulseBuffer buffer;
        ASSERT_TRUE(PlayToneRecorded(server, recorder, buffer));
        ASSERT_EQ(buffer->Stop(), kSoundOk);
        const double stopped = lipsync::Now();
        void* p1 = nullptr;
        uint32_t l1 = 0;
        ASSERT_EQ(buffer->Lock(0, buffer.bytes(), &p1, &l1, nullptr, nullptr, 0), kSoundOk);
        std::memset(p1, 0, l1);
        ASSERT_EQ(buffer->Unlock(p1, l1, nullptr, 0), kSoundOk);
        if (c.moved) {
            uint32_t write = 0;
            ASSERT_EQ(buffer->GetCurrentPosition(nullptr, &write), kSoundOk);
            ASSERT_EQ(buffer->SetCurrentPosition(write), kSoundOk);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        buffer->Stop();
        recorder.Stop();

        // The tone heard after the quiet 300 ms between the plays: the
        // first play's last sound is heard well within 150 ms of its Stop.
        const std::vector<int16_t>& heard = recorder.samples();
        size_t before = 0, after = 0;
        for (size_t i = 0; i < heard.size(); ++i) {
            if (std::abs(heard[i]) <= 12000) continue;
            ++(recorder.sampleClock().At(static_cast<double>(i)) < stopped + 0.15 ? before : after);
        }
        EXPECT_GT(before, static_cast<size_t>(lipsync::PulseRecorder::kRate / 10));
        if (c.moved)
            EXPECT_EQ(after, 0u);
        else
            EXPECT_GT(after, 0u);
    }
}

TEST(PulseOutput, AServerThatGoesAwayLosesTheBufferUntilOneAnswersAgain) {
    TempDir dir;
    ScopedEnv backend("MG_SOUND", "pulse");
    PulseBuffer buffer;
    {
        lipsync::PulseServer server(dir.path(), "mgtest", kRate);
        if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here";
        ASSERT_TRUE(buffer.Open());
        ASSERT_EQ(buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The server ended with the scope; its socket is gone.
    ScopedEnv socket("PULSE_SERVER", ("unix:" + dir.File("native")).c_str());
    int32_t played = kSoundOk;
    for (int i = 0; i < 500 && played == kSoundOk; ++i) {
        played = buffer->Play(0, 0, kSoundPlayLooping);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(played, kSoundBufferLost);
    void* p1 = nullptr;
    uint32_t l1 = 0;
    EXPECT_EQ(buffer->Lock(0, 16, &p1, &l1, nullptr, nullptr, 0), kSoundBufferLost);
    EXPECT_EQ(buffer->Restore(), kSoundBufferLost);  // nobody answers

    // A restore waits for no server: it connects in the background and is
    // done at a later try.
    lipsync::PulseServer again(dir.path(), "mgtest", kRate);
    ASSERT_TRUE(again.ready());
    ASSERT_TRUE(WaitUntil([&] { return buffer->Restore() == kSoundOk; }, std::chrono::seconds(10)));
    ASSERT_EQ(buffer->Lock(0, 16, &p1, &l1, nullptr, nullptr, 0), kSoundOk);
    buffer->Unlock(p1, l1, nullptr, 0);
    EXPECT_EQ(buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    buffer->Stop();
}

// SDL's audio subsystem is up exactly while an SDL device exists.
TEST(PulseOutput, ChosenFirstWhenAServerAnswersUnlessAnSdlDriverIsNamed) {
    TempDir dir;
    ScopedEnv backend("MG_SOUND", nullptr);
    lipsync::PulseServer server(dir.path(), "mgtest", kRate);
    if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here";
    for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
        ScopedEnv sdl("SDL_AUDIODRIVER", driver);
        SoundDevice* device = nullptr;
        ASSERT_EQ(SoundCreate(&device), kSoundOk);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, driver != nullptr) << (driver ? driver : "no SDL driver named");
        device->Release();
    }
}

// A server whose socket takes the connection but which answers nothing (a
// stopped process) is a device whose buffer is lost until it answers: SDL,
// whose PulseAudio driver would wait for it without end, is not tried, and
// no call waits for it.
TEST(PulseOutput, AServerThatDoesNotAnswerIsALostDeviceAndNoReasonToTrySdl) {
    TempDir dir;
    ScopedEnv backend("MG_SOUND", nullptr);
    ScopedEnv sdl("SDL_AUDIODRIVER", nullptr);
    lipsync::PulseServer server(dir.path(), "mgtest", kRate);
    if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here";
    StoppedProcess stopped(PulseServerPid(dir.File("native")));
    ASSERT_TRUE(stopped.stopped());
    PulseBuffer buffer;
    bool created = false;
    int32_t locked = kSoundOk;
    int32_t restored = kSoundOk;
    const bool ended = EndsWhileStopped(stopped, std::chrono::seconds(6), [&] {
        created = buffer.Create();
        if (!created) return;
        void* p1 = nullptr;
        uint32_t l1 = 0;
        locked = buffer->Lock(0, 16, &p1, &l1, nullptr, nullptr, 0);
        restored = buffer->Restore();
    });
    ASSERT_TRUE(ended) << "the device or the buffer waited for the stopped server";
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ASSERT_TRUE(created);
    EXPECT_EQ(locked, kSoundBufferLost);
    EXPECT_EQ(restored, kSoundBufferLost);

    // Running again, it answers a restore in a few tries.
    ASSERT_TRUE(WaitUntil([&] { return buffer->Restore() == kSoundOk; }, std::chrono::seconds(10)));
    void* p1 = nullptr;
    uint32_t l1 = 0;
    ASSERT_EQ(buffer->Lock(0, 16, &p1, &l1, nullptr, nullptr, 0), kSoundOk);
    buffer->Unlock(p1, l1, nullptr, 0);
    ASSERT_EQ(buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    uint32_t first = 0;
    buffer->GetCurrentPosition(nullptr, &first);
    EXPECT_TRUE(WaitUntil(
        [&] {
            uint32_t write = 0;
            buffer->GetCurrentPosition(nullptr, &write);
            return write != first;
        },
        std::chrono::seconds(5)));
}

// Bytes heard so far by the cursors: the write cursor, unwrapped (it moves
// on by less than the buffer between two readings), less the lag between
// the two cursors.
class HeardBytes {
public:
    explicit HeardBytes(PulseBuffer& buffer) : m_buffer(buffer) {}
    int64_t Read() {
        uint32_t play = 0, write = 0;
        m_buffer->GetCurrentPosition(&play, &write);
        const uint32_t size = m_buffer.bytes();
        m_written += (write - m_lastWrite + size) % size;
        m_lastWrite = write;
        return m_written - static_cast<int64_t>((write - play + size) % size);
    }

private:
    PulseBuffer& m_buffer;
    uint32_t m_lastWrite = 0;
    int64_t m_written = 0;
};

// The server killed in mid-play: the sound heard, by the cursors, never
// goes back. Its clock gone, the play cursor came from every byte ever
// written to the stream, which put it far back.
TEST(PulseOutput, TheSoundHeardNeverGoesBackWhenTheServerDies) {
    TempDir dir;
    ScopedEnv backend("MG_SOUND", "pulse");
    lipsync::PulseServer server(dir.path(), "mgtest", kRate);
    if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here";
    const pid_t pid = PulseServerPid(dir.File("native"));
    ASSERT_GT(pid, 0);
    // Two seconds, more than the test plays: no lap hides a step back.
    PulseBuffer buffer(kRate * 4 * 2);
    ASSERT_TRUE(buffer.Open());
    ASSERT_EQ(buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    HeardBytes heard(buffer);
    int64_t most = 0;
    int64_t back = 0;
    const auto sample = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            const int64_t now = heard.Read();
            back = std::max(back, most - now);
            most = std::max(most, now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    sample(std::chrono::milliseconds(600));
    ASSERT_GT(most, 0) << "nothing was heard before the server was killed";
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    sample(std::chrono::milliseconds(600));
    // A reading of the cursors may fall between the server's taking and its
    // count: at most one request of the server's 40 ms.
    EXPECT_LE(back, int64_t{kRate} * 4 * 40 / 1000) << "bytes back; " << most << " heard";
}

}  // namespace
