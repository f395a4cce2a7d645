/*
 * Runs the sound device interface against SDL's dummy and disk output drivers. Each test first
 * puts a SoundEnv on its stack, because the driver is chosen when the device or buffer opens.
 * Tests of the audible result then go through Open, Fill and PlayFor, and read the disk driver's
 * file back as 16-bit samples. Playback is timed by sleeping, so checks on looped sound use lower
 * bounds, while sample values are checked closely.
 */
#include "platform/sound_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/pcm_samples.h"
#include "audio/sound_env.h"
#include "support/file_bytes.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace platform;

namespace {

// The descriptor keeps only the pointer, so the format must outlive its use. Both capabilities are
// asked for because the fixture's tests set the volume and query the notify interface.
SoundBufferDesc Desc(const SoundPcmFormat* format, uint32_t bytes) {
    return {kSoundBufferDescSize, kSoundCapsCtrlVolume | kSoundCapsCtrlPositionNotify, bytes, 0, format};
}

// A device and one buffer on the chosen driver, released in COM order.
class SoundFixture : public testing::Test {
protected:
    void Open(const SoundPcmFormat& format, uint32_t bytes) {
        // Copied into the fixture first, because callers pass a temporary and the descriptor
        // points at the format.
        m_format = format;
        ASSERT_EQ(SoundCreate(&m_device), kSoundOk);
        const SoundBufferDesc desc = Desc(&m_format, bytes);
        ASSERT_EQ(m_device->CreateSoundBuffer(&desc, &m_buffer), kSoundOk);
        ASSERT_NE(m_buffer, nullptr);
    }
    void Fill(const std::vector<uint8_t>& bytes, uint32_t offset = 0) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0;
        uint32_t l2 = 0;
        ASSERT_EQ(m_buffer->Lock(offset, static_cast<uint32_t>(bytes.size()), &p1, &l1, &p2, &l2, 0), kSoundOk);
        std::memcpy(p1, bytes.data(), l1);
        // The second piece continues where the first ended in the source; its length is zero when
        // the region does not wrap.
        if (l2) std::memcpy(p2, bytes.data() + l1, l2);
        ASSERT_EQ(m_buffer->Unlock(p1, l1, p2, l2), kSoundOk);
    }
    // Plays for about ms milliseconds, then stops and closes everything, so
    // the disk driver's file is complete.
    void PlayFor(uint32_t flags, int ms) {
        ASSERT_EQ(m_buffer->Play(0, 0, flags), kSoundOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        m_buffer->Stop();
        Close();
    }
    // May run twice: PlayFor closes before the file is read and TearDown closes again, so the
    // pointers are nulled. Tests that release an object themselves null its pointer for the same
    // reason.
    void Close() {
        if (m_buffer) m_buffer->Release();
        if (m_device) m_device->Release();
        m_buffer = nullptr;
        m_device = nullptr;
    }
    void TearDown() override { Close(); }

    TempDir m_dir;
    SoundPcmFormat m_format{};
    SoundDevice* m_device = nullptr;
    SoundBuffer* m_buffer = nullptr;
};

// Returns the size when every sample is zero, so callers must expect an index past the last
// sample.
size_t FirstNonZero(const std::vector<int16_t>& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i;
}

TEST(SoundCreate, FailsWithoutADriverThatOpens) {
    SoundEnv env("no-such-driver");
    // Starts as a non-null dummy, so the null check below proves that the failing call cleared it.
    SoundDevice* device = reinterpret_cast<SoundDevice*>(1);
    EXPECT_EQ(SoundCreate(&device), kSoundNoDriver);
    EXPECT_EQ(device, nullptr);
}

// One way to turn a good format or size into a bad one. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct RefusedCase {
    const char* name;
    void (*spoil)(SoundPcmFormat&, uint32_t&);
};

class SoundBufferRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(SoundBufferRefuses, FormatsOtherThanSixteenBitMonoOrStereoPcm) {
    SoundEnv env("dummy");
    SoundDevice* device = nullptr;
    ASSERT_EQ(SoundCreate(&device), kSoundOk);
    // The same format and size open successfully in the volume test, so a refusal here comes from
    // what spoil changed.
    SoundPcmFormat format = Pcm<SoundPcmFormat>(2, 44100);
    uint32_t bytes = 32768;
    GetParam().spoil(format, bytes);
    const SoundBufferDesc desc = Desc(&format, bytes);
    SoundBuffer* buffer = reinterpret_cast<SoundBuffer*>(1);
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer), kSoundInvalidParam);
    EXPECT_EQ(buffer, nullptr);
    device->Release();
}

// For example, partial_frame asks for 32770 bytes: with 4-byte stereo frames that is 8192 frames
// and 2 bytes left over.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundBufferRefuses,
    testing::Values(RefusedCase{"all_zero", [](SoundPcmFormat& f, uint32_t&) { f = {}; }},
                    RefusedCase{"eight_bit", [](SoundPcmFormat& f, uint32_t&) { f.wBitsPerSample = 8; f.nBlockAlign = 2; }},
                    RefusedCase{"float_tag", [](SoundPcmFormat& f, uint32_t&) { f.wFormatTag = 3; }},
                    RefusedCase{"three_channels", [](SoundPcmFormat& f, uint32_t&) { f = Pcm<SoundPcmFormat>(3, 44100); }},
                    RefusedCase{"no_channels", [](SoundPcmFormat& f, uint32_t&) { f = Pcm<SoundPcmFormat>(0, 44100); }},
                    RefusedCase{"rate_too_low", [](SoundPcmFormat& f, uint32_t&) { f = Pcm<SoundPcmFormat>(2, 99); }},
                    RefusedCase{"rate_too_high", [](SoundPcmFormat& f, uint32_t&) { f = Pcm<SoundPcmFormat>(2, 200001); }},
                    RefusedCase{"block_mismatch", [](SoundPcmFormat& f, uint32_t&) { f.nBlockAlign = 2; }},
                    RefusedCase{"byte_rate_mismatch", [](SoundPcmFormat& f, uint32_t&) { f.nAvgBytesPerSec += 1; }},
                    RefusedCase{"partial_frame", [](SoundPcmFormat&, uint32_t& b) { b = 32770; }},
                    RefusedCase{"too_small", [](SoundPcmFormat&, uint32_t& b) { b = 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundFixture, LockHandsOutTwoPiecesAcrossTheEnd) {
    SoundEnv env("dummy");
    Open(Pcm<SoundPcmFormat>(1, 8000), 4096);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    // 3072 + 2048 passes the end at 4096 by 1024, so the first piece is the last 1024 bytes and
    // the second is the first 1024.
    ASSERT_EQ(m_buffer->Lock(3072, 2048, &p1, &l1, &p2, &l2, 0), kSoundOk);
    EXPECT_EQ(l1, 1024u);
    EXPECT_EQ(l2, 1024u);
    // The first piece begins at offset 3072, so this distance puts the second at the very start of
    // the buffer.
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 3072);
    EXPECT_EQ(m_buffer->Unlock(p1, l1, p2, l2), kSoundOk);
    EXPECT_EQ(m_buffer->Unlock(static_cast<uint8_t*>(p1) + 1, l1, nullptr, 0), kSoundInvalidParam);
    // The offset must lie below the buffer size, even for a short region, and the length may not
    // exceed the size.
    EXPECT_EQ(m_buffer->Lock(4096, 16, &p1, &l1, &p2, &l2, 0), kSoundInvalidParam);
    EXPECT_EQ(m_buffer->Lock(0, 4097, &p1, &l1, &p2, &l2, 0), kSoundInvalidParam);
}

TEST_F(SoundFixture, VolumeRangeIsHundredthsOfADecibelUpToZero) {
    SoundEnv env("dummy");
    Open(Pcm<SoundPcmFormat>(2, 44100), 32768);
    // Starts at a value outside the range, so reading 0 shows that GetVolume wrote it and that a
    // new buffer has full volume.
    int32_t volume = 1;
    ASSERT_EQ(m_buffer->GetVolume(&volume), kSoundOk);
    EXPECT_EQ(volume, 0);
    for (int32_t v : {-10000, -5000, -1, 0}) {
        ASSERT_EQ(m_buffer->SetVolume(v), kSoundOk);
        ASSERT_EQ(m_buffer->GetVolume(&volume), kSoundOk);
        EXPECT_EQ(volume, v);
    }
    EXPECT_EQ(m_buffer->SetVolume(-10001), kSoundInvalidParam);
    EXPECT_EQ(m_buffer->SetVolume(1), kSoundInvalidParam);
    // The loop's last accepted value was 0; reading it again shows that neither refused call
    // changed the volume.
    ASSERT_EQ(m_buffer->GetVolume(&volume), kSoundOk);
    EXPECT_EQ(volume, 0);
}

class SoundGain : public SoundFixture, public testing::WithParamInterface<int32_t> {};

TEST_P(SoundGain, ScalesTheSamplesByTenToTheVolumeOverTwoThousand) {
    const std::string file = m_dir.File("out.raw");
    SoundEnv env("disk", file);
    Open(Pcm<SoundPcmFormat>(1, 16000), 8192);
    Fill(std::vector<uint8_t>(8192, 0x40));  // every sample 0x4040 = 16448
    ASSERT_EQ(m_buffer->SetVolume(GetParam()), kSoundOk);
    PlayFor(kSoundPlayLooping, 300);
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    // -600 gives a factor of about 0.501 and samples near 8243; -2000 gives 0.1 and 1644.8; -5000
    // gives about 0.0032 and 52.
    const double expected = 16448 * std::pow(10.0, GetParam() / 2000.0);
    size_t matching = 0;
    // 300 ms at 16 kHz is 4800 samples, so the 3200 required below leave 100 ms for a slow start.
    // The tolerance of 1 covers rounding to whole samples.
    for (int16_t s : out) matching += std::abs(s - expected) <= 1.0;
    // Some silence comes before and after; the rest carries the gain.
    EXPECT_GT(matching, 3200u) << "of " << out.size();
    if (expected >= 2) {
        for (int16_t s : out) ASSERT_TRUE(s == 0 || std::abs(s - expected) <= 1.0) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, SoundGain, testing::Values(0, -600, -2000, -5000));

TEST_F(SoundFixture, LoopingPlayRepeatsTheBufferFromItsStart) {
    const std::string file = m_dir.File("out.raw");
    SoundEnv env("disk", file);
    Open(Pcm<SoundPcmFormat>(2, 16000), 4096);
    std::vector<uint8_t> ramp(4096);
    // Numbers the 2048 samples from 1 to 2048, across both channels. No sample is 0, so silence
    // can be told from the ramp.
    for (size_t i = 0; i < ramp.size(); i += 2) {
        const uint16_t v = static_cast<uint16_t>(i / 2 + 1);
        std::memcpy(&ramp[i], &v, 2);
    }
    Fill(ramp);
    PlayFor(kSoundPlayLooping, 400);
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    const size_t start = FirstNonZero(out);
    ASSERT_LT(start, out.size());
    // 25 600 bytes played in 400 ms: at least four laps of 2048 samples.
    size_t n = start;
    // Sample 2047 after the start must be 2048 and the next one 1 again; a dropped, repeated or
    // swapped sample breaks the count. The first zero ends the run.
    for (; n < out.size() && out[n] != 0; ++n) ASSERT_EQ(out[n], static_cast<int16_t>((n - start) % 2048 + 1)) << n;
    EXPECT_GE(n - start, 4u * 2048);
}

TEST_F(SoundFixture, PlayWithoutLoopingStopsAtTheEnd) {
    const std::string file = m_dir.File("out.raw");
    SoundEnv env("disk", file);
    Open(Pcm<SoundPcmFormat>(1, 16000), 4096);
    Fill(std::vector<uint8_t>(4096, 0x11));
    // One pass of 2048 samples lasts 128 ms at 16 kHz, so 400 ms leaves ample time for an unwanted
    // second lap to show.
    PlayFor(0, 400);
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    const size_t start = FirstNonZero(out);
    size_t n = start;
    while (n < out.size() && out[n] == 0x1111) ++n;
    // Exactly one buffer's worth: fewer means a cut tail, more means it looped. An all-silent file
    // gives 0 and fails too.
    EXPECT_EQ(n - start, 2048u);
    for (; n < out.size(); ++n) ASSERT_EQ(out[n], 0) << n;
}

// A writer overtaken by the output: what it holds locked is heard as
// silence, never half-written.
TEST_F(SoundFixture, RegionStillLockedWhenTheOutputReachesItIsSilent) {
    const std::string file = m_dir.File("out.raw");
    SoundEnv env("disk", file);
    Open(Pcm<SoundPcmFormat>(1, 16000), 4096);
    Fill(std::vector<uint8_t>(4096, 0x11));
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    // Locks the last and the first quarter, samples 1536 to 2047 and 0 to 511, leaving the middle
    // 1024 samples free to play.
    ASSERT_EQ(m_buffer->Lock(3072, 2048, &p1, &l1, &p2, &l2, 0), kSoundOk);
    ASSERT_EQ(m_buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    // Written while playing and still locked, so 0x2222 must never reach the file; the loop over
    // the output accepts only silence or the old 0x1111.
    std::memset(p1, 0x22, l1);
    std::memset(p2, 0x22, l2);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Stopping comes before Unlock, since unlocking would release the new bytes to a buffer that
    // still plays.
    m_buffer->Stop();
    ASSERT_EQ(m_buffer->Unlock(p1, l1, p2, l2), kSoundOk);
    Close();
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    size_t heard = 0;
    for (int16_t s : out) {
        ASSERT_TRUE(s == 0 || s == 0x1111) << std::hex << s;
        heard += s == 0x1111;
    }
    // 400 ms at 16 kHz is three laps; half of each lap is not locked.
    EXPECT_GE(heard, 2u * 1024);
}

TEST_F(SoundFixture, NotificationsFollowThePlayCursorInOrder) {
    SoundEnv env("dummy");
    Open(Pcm<SoundPcmFormat>(1, 8000), 4096);
    // One event per quarter of the buffer: 1024 bytes are 512 samples, or 64 ms at 8 kHz.
    // Auto-reset events let each wait consume one signal, so the eight waits record two laps.
    EventHandle events[4];
    SoundNotifyPosition positions[4];
    for (int q = 0; q < 4; ++q) {
        events[q] = CreateAutoResetEvent();
        positions[q] = {static_cast<uint32_t>(q * 1024), events[q]};
    }
    SoundNotify* notify = nullptr;
    ASSERT_EQ(m_buffer->QueryNotify(&notify), kSoundOk);
    ASSERT_EQ(notify->SetNotificationPositions(4, positions), kSoundOk);
    ASSERT_EQ(m_buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    EXPECT_NE(notify->SetNotificationPositions(4, positions), kSoundOk);  // not while playing
    std::vector<uint32_t> order;
    for (int i = 0; i < 8; ++i) order.push_back(WaitForAnyEvent(events, 4, 5000));
    m_buffer->Stop();
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3}));
    // Stopped: no event comes any more.
    EXPECT_EQ(WaitForAnyEvent(events, 4, 100), kWaitTimeout);
    notify->Release();
    for (EventHandle e : events) DestroyEvent(e);
}

TEST_F(SoundFixture, BufferKeepsItsDeviceAndNotifySharesTheBuffer) {
    SoundEnv env("dummy");
    Open(Pcm<SoundPcmFormat>(2, 44100), 32768);
    SoundNotify* notify = nullptr;
    ASSERT_EQ(m_buffer->QueryNotify(&notify), kSoundOk);
    // Drops the test's device reference while the buffer lives on, then the buffer's own, leaving
    // notify as the only one held here.
    m_device->Release();
    m_device = nullptr;
    m_buffer->Release();
    m_buffer = nullptr;
    // Still alive through the notify reference.
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), kSoundOk);
    // A count of 0 shows that this was the last reference, so nothing else kept the buffer alive.
    EXPECT_EQ(notify->Release(), 0u);
}

TEST_F(SoundFixture, LostDeviceIsReportedAndRestoreOpensItAgain) {
    const std::string file = m_dir.File("after.raw");
    // On Linux this device opens normally but refuses every write for lack of space, so the loss
    // comes during playback and not in Open.
    SoundEnv env("disk", "/dev/full");
    Open(Pcm<SoundPcmFormat>(1, 16000), 4096);
    ASSERT_EQ(m_buffer->Play(0, 0, kSoundPlayLooping), kSoundOk);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    int32_t locked = kSoundOk;
    // Writing to a full device fails within the first periods.
    WaitUntil(
        [&] {
            // Polls with a small lock, as the failure surfaces only after some output. A lock that
            // succeeds is undone at once, so no region stays held between tries.
            locked = m_buffer->Lock(0, 16, &p1, &l1, &p2, &l2, 0);
            if (locked == kSoundOk) m_buffer->Unlock(p1, l1, p2, l2);
            return locked != kSoundOk;
        },
        std::chrono::seconds(5));
    ASSERT_EQ(locked, kSoundBufferLost);
    EXPECT_EQ(m_buffer->Play(0, 0, kSoundPlayLooping), kSoundBufferLost);

    // Must come before Restore, which opens the output anew and picks up the changed path.
    SoundEnv::SetDiskFile(file);
    ASSERT_EQ(m_buffer->Restore(), kSoundOk);
    Fill(std::vector<uint8_t>(4096, 0x22));
    PlayFor(kSoundPlayLooping, 200);
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    // 200 ms at 16 kHz is about 3200 samples, so 1000 allows for a late start.
    EXPECT_GT(std::count(out.begin(), out.end(), 0x2222), 1000);
}

}  // namespace
