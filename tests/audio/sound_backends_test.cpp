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
// From the Play, when the silent output's cursor passes offset q * kQuarter
// (it takes the two-byte frame there) in lap 0 and the laps after.
uint64_t PassedAt(uint32_t q) { return q * 64000 + 125; }
constexpr uint64_t kLapMicros = 256000;
constexpr uint64_t kStart = 1000000;  // a ManualSoundClock's first time

// Polls check for up to five seconds: what the output's thread does, it does
// on its own thread.
template <typename Check>
bool Eventually(Check check) {
    return WaitUntil(check, std::chrono::seconds(5));
}

// One buffer with four notifications, released in COM order.
class Output {
public:
    explicit Output(TimeSource& time = MonotonicTime()) : m_time(time) {}
    bool Open() {
        if (SoundCreate(&m_device, m_time) != kSoundOk) return false;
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
    bool Signalled(uint32_t q, uint32_t ms) { return WaitForAnyEvent(&m_events[q], 1, ms) == 0; }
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
    TimeSource& m_time;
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
    Output out(clock);
    if (!GetParam().opens) {
        SoundDevice* device = reinterpret_cast<SoundDevice*>(1);
        EXPECT_EQ(SoundCreate(&device, clock), kSoundNoDriver);
        EXPECT_EQ(device, nullptr);
        return;
    }
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    clock.Advance(100000);
    EXPECT_EQ(out.Play(), BytesIn(100000));
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundCreateChoice,
                         testing::Values(ChoiceCase{"silent_when_nothing_else_opens", nullptr, true},
                                         ChoiceCase{"silent_asked_for", "silent", true},
                                         ChoiceCase{"pulse_alone_without_a_server", "pulse", false},
                                         ChoiceCase{"sdl_alone_without_a_driver", "sdl", false},
                                         ChoiceCase{"an_unknown_name", "alsa", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SilentOutput, NotificationsComeAtTheMomentsTheCursorPassesThem) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    Output out(clock);
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    // A lap and the first offset again (starting on offset 0 passes it).
    uint64_t now = 0;
    for (uint32_t i = 0; i <= 4; ++i) {
        const uint32_t q = i % 4;
        const uint64_t at = i / 4 * kLapMicros + PassedAt(q);
        clock.Advance(at - 1 - now);
        EXPECT_EQ(out.Wait(50), kWaitTimeout) << "a microsecond before " << i;
        clock.Advance(1);
        now = at;
        EXPECT_EQ(out.Wait(5000), q) << i;
    }
    // Three passed in one move of the clock: each is signalled.
    clock.Advance(kLapMicros + PassedAt(3) - now);
    for (uint32_t q = 1; q < 4; ++q) EXPECT_TRUE(out.Signalled(q, 5000)) << q;
    EXPECT_EQ(out.Wait(50), kWaitTimeout);
}

// Read at any time, the cursor is where the clock has brought it, also
// between the notifications the output's thread wakes for.
class SilentCursor : public testing::TestWithParam<bool> {};

TEST_P(SilentCursor, MovesWithTheClockWhenRead) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock(GetParam());
    Output out(clock);
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    // On a clock that waits for the writer only the thread passes an offset.
    clock.Advance(PassedAt(0));
    ASSERT_EQ(out.Wait(5000), 0u);
    uint64_t now = PassedAt(0);
    for (uint64_t at : {10000u, 30000u, 63000u}) {
        clock.Advance(at - now);
        now = at;
        uint32_t play = 0;
        uint32_t write = 0;
        ASSERT_EQ(out.buffer()->GetCurrentPosition(&play, &write), kSoundOk);
        EXPECT_EQ(write, BytesIn(at)) << at;
        EXPECT_EQ(play, write) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, SilentCursor, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "waiting_for_the_writer" : "on_its_own"; });

// The thread sleeps until the next notification is due and, stopped, until
// it is played again: no wakeups at a rate of its own.
TEST(SilentOutput, ItsThreadWakesForEachNotificationAndNotWhileStopped) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    Output out(clock);
    ASSERT_TRUE(out.Open());
    EXPECT_TRUE(Eventually([&] { return clock.WaitingFor() == kNoDeadline; }));
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    ASSERT_TRUE(Eventually([&] { return clock.WaitingFor() == kStart + PassedAt(0); })) << clock.WaitingFor();
    const int before = clock.Waits();
    for (int ms = 0; ms < 256; ++ms) clock.Advance(1000);  // a lap, in small moves
    EXPECT_TRUE(Eventually([&] { return clock.WaitingFor() == kStart + kLapMicros + PassedAt(0); }))
        << clock.WaitingFor();
    EXPECT_LE(clock.Waits() - before, 4);
    // Stopped, the time alone wakes it no more and signals nothing; the
    // cursor holds.
    ASSERT_EQ(out.buffer()->Stop(), kSoundOk);
    for (uint32_t q = 0; q < 4; ++q) out.Signalled(q, 0);  // what the lap signalled
    EXPECT_TRUE(Eventually([&] { return clock.WaitingFor() == kNoDeadline; }));
    const int stopped = clock.Waits();
    const uint32_t held = out.Play();
    clock.Advance(10 * kLapMicros);
    EXPECT_EQ(out.Wait(100), kWaitTimeout);
    EXPECT_EQ(clock.Waits(), stopped);
    EXPECT_EQ(out.Play(), held);
}

// The thread was asleep until the offset at 64 ms; the cursor set on the
// last offset passes that one first, and the wrap to offset 0 comes a
// quarter later.
TEST(SilentOutput, ACursorSetWhilePlayingPassesTheOffsetsFromItsNewPlace) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    Output out(clock);
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    clock.Advance(10000);
    ASSERT_EQ(out.Wait(5000), 0u);
    ASSERT_EQ(out.buffer()->SetCurrentPosition(3 * kQuarter), kSoundOk);
    EXPECT_EQ(out.Play(), 3 * kQuarter);
    clock.Advance(125);
    EXPECT_EQ(out.Wait(5000), 3u);
    EXPECT_EQ(out.Play(), 3 * kQuarter + 2);
    clock.Advance(64000 - 1);
    EXPECT_EQ(out.Wait(50), kWaitTimeout);
    clock.Advance(1);
    EXPECT_EQ(out.Wait(5000), 0u);
}

// On a clock that moves as fast as the work allows, the output takes nothing
// past a notification until the writer has answered it, however far the
// clock has gone: it would play sound never written.
TEST(SilentOutput, OnAClockThatWaitsForTheWriterEachNotificationWaitsForAnUnlock) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock(true);
    Output out(clock);
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    clock.Advance(10000);
    EXPECT_EQ(out.Wait(5000), 0u);
    clock.Advance(190000);  // past the offsets at 64, 128 and 192 ms
    for (uint32_t next = 1; next < 4; ++next) {
        // A reading brings the cursor up to the offset, not past it.
        EXPECT_EQ(out.Play(), next * kQuarter);
        EXPECT_EQ(out.Wait(100), kWaitTimeout) << "before the answer to " << next - 1;
        ASSERT_TRUE(out.Write(((next + 1) % 4) * kQuarter));
        EXPECT_EQ(out.Wait(5000), next);
    }
    // All three taken; the next offset lies ahead of the clock.
    ASSERT_TRUE(out.Write(0));
    EXPECT_TRUE(Eventually([&] { return out.Play() == BytesIn(200000); })) << out.Play();
    EXPECT_EQ(out.Wait(100), kWaitTimeout);
}

// A clock the test moves that can hold the output's thread inside one
// reading of the time, with the time it read, while the test plays.
class HeldReadingClock final : public TimeSource {
public:
    ~HeldReadingClock() override { Release(); }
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
    void WaitUntil(uint64_t deadline) override { WaitEvent(nullptr, deadline); }
    void WaitEvent(EventHandle event, uint64_t deadline) override {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [&] { return m_now >= deadline || (event && WaitForAnyEvent(&event, 1, 0) == 0); });
    }
    void EventSignalled() override { Notify([] {}); }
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
    Output out(clock);
    ASSERT_TRUE(out.Open());
    ASSERT_EQ(out.buffer()->Play(0, 0, kSoundPlayLooping), kSoundOk);
    // The output's thread wakes to pass offset 0, reads the time and is held
    // there; a Play that comes meanwhile starts a new run 1 ms later.
    clock.HoldNextReading();
    clock.Advance(2000);
    ASSERT_TRUE(clock.WaitUntilHeld());
    clock.Advance(1000);
    auto played = std::async(std::launch::async, [&] { return out.buffer()->Play(0, 0, kSoundPlayLooping); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.Release();
    ASSERT_EQ(played.get(), kSoundOk);
    // The new run goes on with the clock from the old one's place.
    clock.Advance(100000);
    EXPECT_EQ(out.Play(), BytesIn(103000));
    clock.Advance(100000);
    EXPECT_EQ(out.Play(), BytesIn(203000));
}

TEST(SilentOutput, PlayWithoutLoopingStopsAtTheEndOfTheBuffer) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    Output out(clock);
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

// SDL's dummy driver with a 32 KiB buffer of 44.1 kHz stereo: it takes
// whole periods (1024 frames, 4096 bytes), and the sound taken last is heard
// after the period before it, so while playing the play cursor trails the
// write cursor by one to two periods.
class SdlOutput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SoundCreate(&m_device), kSoundOk);
        const SoundPcmFormat format = Pcm<SoundPcmFormat>(2, 44100);
        const SoundBufferDesc desc{kSoundBufferDescSize, 0, kSize, 0, &format};
        ASSERT_EQ(m_device->CreateSoundBuffer(&desc, &m_buffer), kSoundOk);
    }
    void TearDown() override {
        if (m_buffer) m_buffer->Release();
        if (m_device) m_device->Release();
    }
    uint32_t Lag() {
        uint32_t play = 0, write = 0;
        EXPECT_EQ(m_buffer->GetCurrentPosition(&play, &write), kSoundOk);
        return (write - play + kSize) % kSize;
    }

    static constexpr uint32_t kSize = 32768;
    static constexpr uint32_t kPeriod = 4096;
    SoundEnv m_env{"dummy"};
    SoundDevice* m_device = nullptr;
    SoundBuffer* m_buffer = nullptr;
};

TEST_F(SdlOutput, PlayCursorTrailsWhatTheOutputTookByItsBuffering) {
    ASSERT_EQ(m_buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 20; ++i) {
        const uint32_t lag = Lag();
        EXPECT_GE(lag, kPeriod);
        EXPECT_LE(lag, 2 * kPeriod);
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    m_buffer->Stop();
    EXPECT_EQ(Lag(), 0u);  // stopped: nothing is on its way
}

// The device runs from its opening, taking silence while stopped: the first
// sound after a Play is heard behind that silence, not at once.
TEST_F(SdlOutput, TheFirstPlayIsHeardBehindTheSilenceTakenBeforeIt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(m_buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    EXPECT_GE(Lag(), kPeriod);
    EXPECT_LE(Lag(), 2 * kPeriod);
}

}  // namespace
