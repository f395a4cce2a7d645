// Which backend SoundCreate opens, the silent output on a clock the test
// moves, and the SDL backend's play cursor behind what it has taken.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "audio/manual_sound_clock.h"
#include "audio/pcm_samples.h"
#include "audio/sound_env.h"
#include "platform/sound_device.h"
#include "support/wait.h"

using namespace platform;

namespace {

// 8 kHz mono: 16000 bytes a second; a buffer of 4096 bytes (256 ms) with a
// notification every 1024 bytes (64 ms).
constexpr uint32_t kBytes = 4096;
constexpr uint32_t kQuarter = 1024;
const SoundPcmFormat kFormat = Pcm<SoundPcmFormat>(1, 8000);

uint32_t BytesIn(uint64_t micros) { return static_cast<uint32_t>(micros * 16000 / 1000000); }

// Polls check for up to five seconds: the output's thread catches up with
// a clock step at once, but on its own thread.
template <typename Check>
bool Eventually(Check check) {
    return WaitUntil(check, std::chrono::seconds(5));
}

// One buffer with four notifications, released in COM order.
class Output {
public:
    bool Open() {
        if (SoundCreate(&m_device) != kSoundOk) return false;
        const SoundBufferDesc desc{kSoundBufferDescSize, kSoundCapsCtrlPositionNotify, kBytes, 0, &kFormat};
        if (m_device->CreateSoundBuffer(&desc, &m_buffer) != kSoundOk || m_buffer->QueryNotify(&m_notify) != kSoundOk)
            return false;
        SoundNotifyPosition positions[4];
        for (uint32_t q = 0; q < 4; ++q) {
            m_events[q] = CreateAutoResetEvent();
            positions[q] = {q * kQuarter, m_events[q]};
        }
        return m_notify->SetNotificationPositions(4, positions) == kSoundOk;
    }
    ~Output() {
        if (m_buffer) m_buffer->Stop();
        if (m_notify) m_notify->Release();
        if (m_buffer) m_buffer->Release();
        if (m_device) m_device->Release();
        for (EventHandle e : m_events) DestroyEvent(e);
    }
    SoundBuffer* buffer() { return m_buffer; }
    uint32_t Wait(uint32_t ms) { return WaitForAnyEvent(m_events, 4, ms); }
    uint32_t Play() {
        uint32_t play = 0;
        m_buffer->GetCurrentPosition(&play, nullptr);
        return play;
    }
    // What a writer does on a notification: the quarter at offset written.
    bool Write(uint32_t offset) {
        void* region1 = nullptr;
        void* region2 = nullptr;
        uint32_t length1 = 0;
        uint32_t length2 = 0;
        return m_buffer->Lock(offset, kQuarter, &region1, &length1, &region2, &length2, 0) == kSoundOk &&
               m_buffer->Unlock(region1, length1, region2, length2) == kSoundOk;
    }

private:
    SoundDevice* m_device = nullptr;
    SoundBuffer* m_buffer = nullptr;
    SoundNotify* m_notify = nullptr;
    EventHandle m_events[4] = {};
};

// Nothing else opens here: no server at that address, no SDL driver.
class NoDevice {
    ScopedEnv m_pulse{"PULSE_SERVER", "unix:/nonexistent/mg-no-server"};
    ScopedEnv m_sdl{"SDL_AUDIODRIVER", "no-such-driver"};
};

struct ChoiceCase {
    const char* name;
    const char* backend;  // MG_SOUND; null: unset
    bool opens;
};

class SoundCreateChoice : public testing::TestWithParam<ChoiceCase> {};

// Which backend opened shows in its cursor: only the silent output moves
// with the test's clock.
TEST_P(SoundCreateChoice, OpensTheBackendAskedForOrTheFirstThatAnswers) {
    NoDevice none;
    ScopedEnv backend("MG_SOUND", GetParam().backend);
    ManualSoundClock clock;
    Output out;
    if (!GetParam().opens) {
        SoundDevice* device = reinterpret_cast<SoundDevice*>(1);
        EXPECT_EQ(SoundCreate(&device), kSoundNoDriver);
        EXPECT_EQ(device, nullptr);
        return;
    }
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    clock.Advance(100000);
    EXPECT_TRUE(Eventually([&] { return out.Play() == BytesIn(100000); })) << out.Play();
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundCreateChoice,
                         testing::Values(ChoiceCase{"silent_when_nothing_else_opens", nullptr, true},
                                         ChoiceCase{"silent_asked_for", "silent", true},
                                         ChoiceCase{"pulse_alone_without_a_server", "pulse", false},
                                         ChoiceCase{"sdl_alone_without_a_driver", "sdl", false},
                                         ChoiceCase{"an_unknown_name", "alsa", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SilentOutput, NotificationsComeWhenItsClockReachesThem) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    Output out;
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    clock.Advance(2000);            // one step of the output
    EXPECT_EQ(out.Wait(5000), 0u);  // starting on offset 0 passes it
    clock.Advance(60000);           // 62 ms: the next offset is at 64 ms
    EXPECT_TRUE(Eventually([&] { return out.Play() == BytesIn(62000); }));
    EXPECT_EQ(out.Wait(50), kWaitTimeout);
    clock.Advance(4000);
    EXPECT_EQ(out.Wait(5000), 1u);
    // Stopped, the cursor holds whatever the clock does.
    ASSERT_EQ(out.buffer()->Stop(), kSoundOk);
    const uint32_t held = out.Play();
    clock.Advance(500000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(out.Play(), held);
    EXPECT_EQ(out.Wait(50), kWaitTimeout);
}

// On a clock that moves as fast as the work allows, the output takes nothing
// past a notification until the writer has answered it, however far the
// clock has gone: it would play sound never written.
TEST(SilentOutput, OnAClockThatWaitsForTheWriterEachNotificationWaitsForAnUnlock) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock(true);
    Output out;
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    clock.Advance(10000);  // one step of the output on such a clock
    EXPECT_EQ(out.Wait(5000), 0u);
    clock.Advance(190000);  // past the offsets at 64, 128 and 192 ms
    for (uint32_t next = 1; next < 4; ++next) {
        EXPECT_EQ(out.Wait(100), kWaitTimeout) << "before the answer to " << next - 1;
        ASSERT_TRUE(out.Write(((next + 1) % 4) * kQuarter));
        EXPECT_EQ(out.Wait(5000), next);
    }
    // All three taken; the next offset lies ahead of the clock.
    ASSERT_TRUE(out.Write(0));
    EXPECT_TRUE(Eventually([&] { return out.Play() >= BytesIn(200000); }));
    EXPECT_EQ(out.Wait(100), kWaitTimeout);
}

// A clock the test moves that can hold the output's thread inside one
// reading of the time, with the time it read, while the test plays.
class HeldReadingClock final : public SoundClock {
public:
    HeldReadingClock() { SetSilentSoundClock(this); }
    ~HeldReadingClock() {
        Release();
        SetSilentSoundClock(nullptr);
    }
    uint64_t NowMicros() override {
        std::unique_lock<std::mutex> hold(m_mutex);
        const uint64_t now = m_now;
        if (m_armed && std::this_thread::get_id() != m_test) {
            m_armed = false;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(hold, [&] { return !m_held; });
        }
        return now;
    }
    void WaitUntil(uint64_t deadline, const std::atomic<bool>& stop) override {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [&] { return m_now >= deadline || stop.load(); });
    }
    void Wake() override { Notify([] {}); }
    void Advance(uint64_t micros) { Notify([&] { m_now += micros; }); }
    // The next reading by another thread waits for Release.
    void HoldNextReading() { Notify([&] { m_armed = true; }); }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(5), [&] { return m_held; });
    }
    void Release() { Notify([&] { m_held = false; }); }

private:
    template <typename Change>
    void Notify(Change change) {
        std::lock_guard<std::mutex> hold(m_mutex);
        change();
        m_changed.notify_all();
    }
    const std::thread::id m_test = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now = 1000000;
    bool m_armed = false;
    bool m_held = false;
};

TEST(SilentOutput, APlayWhileItsThreadReadsTheTimeStillStartsTheRun) {
    ScopedEnv backend("MG_SOUND", "silent");
    HeldReadingClock clock;
    Output out;
    ASSERT_TRUE(out.Open());
    // Its thread's first readings, before it waits for its next step.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The output's thread reads the time of its next step and is held there;
    // the Play that comes meanwhile starts its run 1 ms later.
    clock.HoldNextReading();
    clock.Advance(2000);
    ASSERT_TRUE(clock.WaitUntilHeld());
    clock.Advance(1000);
    auto played = std::async(std::launch::async, [&] { return out.buffer()->Play(0, 0, kSoundPlayLooping); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.Release();
    ASSERT_EQ(played.get(), kSoundOk);
    // The run goes on with the clock from the Play on.
    clock.Advance(100000);
    EXPECT_TRUE(Eventually([&] { return out.Play() == BytesIn(100000); })) << out.Play();
    clock.Advance(100000);
    EXPECT_TRUE(Eventually([&] { return out.Play() == BytesIn(200000); })) << out.Play();
}

TEST(SilentOutput, PlayWithoutLoopingStopsAtTheEndOfTheBuffer) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    Output out;
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, 0), kSoundOk);
    for (uint32_t q = 0; q < 4; ++q) {
        clock.Advance(64000);
        ASSERT_EQ(out.Wait(5000), q);
    }
    clock.Advance(64000);  // past the end: no lap, no more notifications
    EXPECT_EQ(out.Wait(100), kWaitTimeout);
    EXPECT_EQ(out.Play(), 0u);
}

// The dummy driver takes whole periods; the sound taken last is heard after
// the period before it, so the play cursor trails by one to two periods
// (1024 frames, 4096 bytes, each for 44.1 kHz stereo in a 32 KiB buffer).
TEST(SdlOutput, PlayCursorTrailsWhatTheOutputTookByItsBuffering) {
    SoundEnv env("dummy");
    SoundDevice* device = nullptr;
    ASSERT_EQ(SoundCreate(&device), kSoundOk);
    const SoundPcmFormat format = Pcm<SoundPcmFormat>(2, 44100);
    const SoundBufferDesc desc{kSoundBufferDescSize, 0, 32768, 0, &format};
    SoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer), kSoundOk);
    ASSERT_EQ(buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 20; ++i) {
        uint32_t play = 0, write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), kSoundOk);
        const uint32_t lag = (write - play + 32768) % 32768;
        EXPECT_GE(lag, 4096u);
        EXPECT_LE(lag, 8192u);
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    buffer->Stop();
    uint32_t play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, write);  // stopped: nothing is on its way
    buffer->Release();
    device->Release();
}

}  // namespace
