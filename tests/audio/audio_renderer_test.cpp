#include "audio_out/audio_renderer.h"

#include <SDL.h>
#include <sys/resource.h>

#include <csignal>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <future>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/manual_sound_clock.h"
#include "audio/recording_owner.h"
#include "audio/sound_env.h"
#include "audio/pcm_samples.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

void Ramp(int16_t* s, int count, uint64_t first) {
    for (int i = 0; i < count; ++i) s[i] = static_cast<int16_t>(first + i + 1);
}

void Constant(int16_t* s, int count, uint64_t) { std::fill(s, s + count, int16_t{16448}); }

// 100 Hz mono: a quarter lasts 41 s, so after the first pull no notification
// comes for the rest of the test.
const WAVEFORMATEX kSlowFormat = Pcm(1, 100);

TEST(AudioRenderer, PlaysTheOwnersBytesInOrderKeepingTwoQuartersAhead) {
    TempDir dir;
    const std::string file = dir.File("out.raw");
    SoundEnv env("disk", file);
    RecordingOwner owner(Ramp);
    const WAVEFORMATEX format = Pcm(2, 16000);
    const int quarter = AudioRenderer::QuarterBytes(&format);
    {
        AudioRenderer renderer(&owner);
        ASSERT_EQ(renderer.Start(&format), 0);
        EXPECT_TRUE(renderer.IsActive());
        ASSERT_TRUE(owner.WaitForPulls(9));
        renderer.Shutdown();
        EXPECT_FALSE(renderer.IsActive());
    }
    const std::vector<RecordingOwner::Pull> pulls = owner.Pulls();
    const uint8_t* base = std::min_element(pulls.begin(), pulls.end(), [](auto& a, auto& b) { return a.buf < b.buf; })->buf;
    size_t pulled = 0;
    for (size_t i = 0; i < pulls.size(); ++i) {
        pulled += pulls[i].len;
        EXPECT_LE(pulls[i].len, 3 * quarter) << "pull " << i;
        // All of it sound: each pull goes on where the one before ended.
        if (i == 0) continue;
        const ptrdiff_t end = (pulls[i - 1].buf - base + pulls[i - 1].len) % (4 * quarter);
        EXPECT_EQ(pulls[i].buf - base, end) << "pull " << i;
    }

    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    size_t n = 0;
    while (n < out.size() && out[n] == 0) ++n;
    const size_t start = n;
    for (; n < out.size() && out[n] != 0; ++n) ASSERT_EQ(out[n], static_cast<int16_t>(n - start + 1)) << n;
    for (size_t tail = n; tail < out.size(); ++tail) ASSERT_EQ(out[tail], 0) << "played again at " << tail;
    // Everything pulled was heard except what was still ahead at the stop.
    EXPECT_GE(n - start, (pulled - 3 * quarter) / 2);
}

struct VolumeCase {
    int volume;
    int attenuation;  // hundredths of a dB
};

class AudioRendererVolume : public testing::TestWithParam<VolumeCase> {};

TEST_P(AudioRendererVolume, SetsTheAttenuationThatIsHeard) {
    TempDir dir;
    const std::string file = dir.File("out.raw");
    SoundEnv env("disk", file);
    RecordingOwner owner(Constant);
    const WAVEFORMATEX format = Pcm(2, 16000);
    {
        AudioRenderer renderer(&owner);
        ASSERT_EQ(renderer.Start(&format), 0);
        renderer.SetVolume(GetParam().volume);
        ASSERT_TRUE(owner.WaitForPulls(5));
    }
    const double expected = 16448 * std::pow(10.0, GetParam().attenuation / 2000.0);
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    size_t heard = 0;
    for (int16_t s : out) {
        if (s == 0) continue;
        ASSERT_NEAR(s, expected, 1.0);
        ++heard;
    }
    EXPECT_GT(heard, static_cast<size_t>(AudioRenderer::QuarterBytes(&format)));
}

INSTANTIATE_TEST_SUITE_P(Levels, AudioRendererVolume,
                         testing::Values(VolumeCase{0, -5000}, VolumeCase{50, -2500}, VolumeCase{100, 0}));

TEST(AudioRenderer, GetVolumeGivesBackWhatSetVolumeSet) {
    SoundEnv env("dummy");
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    const WAVEFORMATEX format = Pcm(2, 44100);
    ASSERT_EQ(renderer.Start(&format), 0);
    for (int v = 0; v <= 100; ++v) {
        renderer.SetVolume(v);
        int read = -1;
        renderer.GetVolume(&read);
        ASSERT_EQ(read, v);
    }
    // Attenuation beyond the host's scale reads as its ends.
    int read = -1;
    renderer.SetVolume(-100);
    renderer.GetVolume(&read);
    EXPECT_EQ(read, 0);
    renderer.SetVolume(40);
    renderer.SetVolume(101);  // above 0 dB: refused, 40 stays
    renderer.GetVolume(&read);
    EXPECT_EQ(read, 40);
}

TEST(AudioRenderer, AVolumeFarOutsideTheScaleIsRefusedWithoutWrapping) {
    SoundEnv env("dummy");
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    const WAVEFORMATEX format = Pcm(2, 44100);
    ASSERT_EQ(renderer.Start(&format), 0);
    renderer.SetVolume(40);
    // v x 50 overflows 32 bits beyond about 43 million; wrapped, some of
    // these would land inside the device's range.
    for (int v : {43000000, -43000000, 85899346, INT_MAX, INT_MIN}) {
        renderer.SetVolume(v);
        int read = -1;
        renderer.GetVolume(&read);
        EXPECT_EQ(read, 40) << v;
    }
}

TEST(AudioRenderer, WithoutABufferVolumeCallsDoNothing) {
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    renderer.Shutdown();
    EXPECT_FALSE(renderer.IsActive());
    renderer.SetVolume(30);
    int read = 1234;
    renderer.GetVolume(&read);
    EXPECT_EQ(read, 1234);
    EXPECT_TRUE(owner.Pulls().empty());
}

struct StartCase {
    const char* name;
    const char* driver;
    const WAVEFORMATEX* format;
    int result;
};

const WAVEFORMATEX kZeroFormat{};
const WAVEFORMATEX kStereoFormat = Pcm(2, 44100);

class AudioRendererStart : public testing::TestWithParam<StartCase> {};

TEST_P(AudioRendererStart, ReportsTheStepThatFailed) {
    const StartCase c = GetParam();
    SoundEnv env(c.driver);
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    EXPECT_EQ(renderer.Start(c.format), c.result);
    EXPECT_EQ(renderer.IsActive(), c.result == 0);
    // Only a failed device leaves no device object behind until Shutdown.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.result != -1);
    renderer.Shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioRendererStart,
                         testing::Values(StartCase{"no_device", "no-such-driver", &kStereoFormat, -1},
                                         StartCase{"zero_format", "dummy", &kZeroFormat, -3},
                                         StartCase{"no_format", "dummy", nullptr, -3},
                                         StartCase{"stereo", "dummy", &kStereoFormat, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioRenderer, ShutdownEndsAFeedThreadThatAwaitsNoNotification) {
    SoundEnv env("dummy");
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    ASSERT_EQ(renderer.Start(&kSlowFormat), 0);
    ASSERT_TRUE(owner.WaitForPulls(1));
    auto done = std::async(std::launch::async, [&] { renderer.Shutdown(); });
    // The next notification is 40 s away and the old wait was 10 s.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(renderer.IsActive());
    // The first fill and, at most, the one when the output took the start
    // of its first quarter: no wait ran out and pulled again.
    EXPECT_LE(owner.Pulls().size(), 2u);
}

TEST(AudioRenderer, SecondStartEndsTheFirstFeedThread) {
    SoundEnv env("dummy");
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    ASSERT_EQ(renderer.Start(&kSlowFormat), 0);
    ASSERT_TRUE(owner.WaitForPulls(1));
    // The first thread gets no notification for 40 s; Start must not wait
    // for one (nor the old ten seconds) before building anew.
    auto restarted = std::async(std::launch::async, [&] { return renderer.Start(&kSlowFormat); });
    ASSERT_EQ(restarted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(restarted.get(), 0);
    EXPECT_TRUE(renderer.IsActive());
    // The new feed thread pulls for its own buffer.
    EXPECT_TRUE(owner.WaitForPulls(2));
    renderer.Shutdown();
}

TEST(AudioRenderer, ManyRenderersStartedAtOnceAllPlay) {
    // Engines of one process start their sound on threads of their own at
    // the same moment; each must be asked for sound. SDL's dummy driver
    // opens one device per process, so the others play on the silent output.
    SoundEnv env("dummy");
    ScopedEnv anyBackend("MG_SOUND", nullptr);
    constexpr int kRenderers = 8;
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::vector<std::unique_ptr<AudioRenderer>> renderers;
    for (int i = 0; i < kRenderers; ++i) {
        owners.push_back(std::make_unique<RecordingOwner>(Constant));
        renderers.push_back(std::make_unique<AudioRenderer>(owners.back().get()));
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<size_t> before;
        for (auto& owner : owners) before.push_back(owner->Pulls().size());
        std::vector<std::future<int>> started;
        for (auto& renderer : renderers)
            started.push_back(std::async(std::launch::async, [&renderer] { return renderer->Start(&kStereoFormat); }));
        for (auto& s : started) ASSERT_EQ(s.get(), 0);
        for (int i = 0; i < kRenderers; ++i)
            EXPECT_TRUE(owners[i]->WaitForPulls(before[i] + 3)) << "renderer " << i << ", round " << round;
    }
}

// Limits the size of files this process writes, so the disk driver's
// writes fail once its file reaches bytes; SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

TEST(AudioRenderer, LostBufferIsRestoredAndPlayedAgain) {
    // The device is lost each time its file reaches 48 KiB, about a quarter
    // of a second; Restore reopens it, which starts the file afresh. The feed
    // goes on only if each restored buffer is played again.
    TempDir dir;
    SoundEnv env("disk", dir.File("out.raw"));
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    FileSizeLimit limit(48 * 1024);
    const WAVEFORMATEX format = Pcm(2, 44100);
    ASSERT_EQ(renderer.Start(&format), 0);
    // One device life holds six quarters at most.
    EXPECT_TRUE(owner.WaitForPulls(24));
    renderer.Shutdown();
}

TEST(AudioRenderer, ADeviceLostBeforeTheFeedThreadPlaysIsRestored) {
    // No byte of the device's file can be written: its output thread gives
    // up at its first period, at once after the open and before the feed
    // thread's first Play (on a loaded machine the same happens with a
    // limit of a quarter of a second). Each restored device is lost again
    // the same way; the feed must go on all the same. Whether the loss is
    // seen at that Play is a race, so several starts each have to go on.
    TempDir dir;
    SoundEnv env("disk", dir.File("out.raw"));
    RecordingOwner owner(Constant);
    AudioRenderer renderer(&owner);
    FileSizeLimit limit(0);
    const WAVEFORMATEX format = Pcm(2, 44100);
    for (int start = 1; start <= 5; ++start) {
        const size_t before = owner.Pulls().size();
        ASSERT_EQ(renderer.Start(&format), 0);
        ASSERT_TRUE(owner.WaitForPulls(before + 2, std::chrono::seconds(30))) << "start " << start;
    }
    renderer.Shutdown();
}

TEST(AudioRenderer, ALostDeviceThatCannotBeRestoredKeepsTimeOnTheSilentOutput) {
    // The device is lost when its file reaches 48 KiB, and the folder of the
    // file it would reopen is moved away: only the silent output can keep
    // the feed, and the time, going. Once the folder is back, a retry brings
    // the device back. (The environment stays as it is: SDL reads it on its
    // own threads.)
    TempDir dir;
    const std::string folder = dir.File("out");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string file = folder + "/played.raw";
    SoundEnv env("disk", file);
    constexpr double kQuarterSeconds = 8192.0 / (44100 * 4);
    RecordingOwner owner(Constant, [](size_t pull, int len) {
        return AudioStamp{true, pull * kQuarterSeconds, len};
    });
    AudioRenderer renderer(&owner);
    FileSizeLimit limit(48 * 1024);
    const WAVEFORMATEX format = Pcm(2, 44100);
    ASSERT_EQ(renderer.Start(&format), 0);
    std::filesystem::rename(folder, dir.File("moved"));
    // One device life holds six quarters at most; the wait is generous for
    // a loaded machine under a sanitizer.
    ASSERT_TRUE(owner.WaitForPulls(24, std::chrono::seconds(30)));
    const std::optional<double> before = renderer.HeardTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::optional<double> after = renderer.HeardTime();
    ASSERT_TRUE(before && after);
    EXPECT_GT(*after, *before + 0.1);
    EXPECT_FALSE(std::filesystem::exists(file));

    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const bool reopened = WaitUntil(
        [&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; },
        std::chrono::seconds(5));
    EXPECT_TRUE(reopened);
    renderer.Shutdown();
}

struct RateCase {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    uint64_t quarterUs;  // 50 ms, or 4096 bytes where that lasts longer
};

class AudioRendererHeardTime : public testing::TestWithParam<RateCase> {};

// The owner's sound runs on from 20 s without a break for 0.3 s; after that
// it has only silence. The output starts with the first pull in it, so that
// sound is heard from its beginning at once, at every rate.
TEST_P(AudioRendererHeardTime, IsTheStampOfTheSoundAtThePlayCursor) {
    ScopedEnv backend("MG_SOUND", "silent");
    ManualSoundClock clock;
    const WAVEFORMATEX format = Pcm(GetParam().channels, GetParam().rate);
    const double bytesPerSecond = format.nAvgBytesPerSec;
    const int soundBytes = static_cast<int>(format.nAvgBytesPerSec * 3 / 10);
    RecordingOwner owner(Constant, [=, given = 0](size_t, int len) mutable {
        const int sound = std::clamp(soundBytes - given, 0, len);
        const AudioStamp stamp = sound > 0 ? AudioStamp{true, 20.0 + given / bytesPerSecond, sound} : AudioStamp{};
        given += sound;
        return stamp;
    });
    AudioRenderer renderer(&owner, clock);
    const uint64_t quarterUs = GetParam().quarterUs;
    ASSERT_EQ(renderer.Start(&format), 0);
    EXPECT_FALSE(renderer.HeardTime().has_value());
    // Steps of 2 ms until the first pull: the output starts playing on the
    // feed thread, so the clock must not run ahead of that.
    uint64_t elapsed = 0;
    while (elapsed < 1000000) {
        clock.Advance(2000);
        elapsed += 2000;
        if (owner.WaitForPulls(1, std::chrono::milliseconds(500))) break;
    }
    ASSERT_FALSE(owner.Pulls().empty());
    const uint64_t started = elapsed;
    // Then each step waits for the pulls its notifications bring.
    auto step = [&](uint64_t until) {
        while (elapsed < until) {
            clock.Advance(2000);
            elapsed += 2000;
            ASSERT_TRUE(owner.WaitForPulls(1 + (elapsed - started) / quarterUs)) << elapsed << " us";
        }
    };
    auto heardSoon = [&](auto accept) {
        std::optional<double> heard;
        for (int i = 0; i < 500; ++i) {
            heard = renderer.HeardTime();
            if (accept(heard)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return heard;
    };
    // The feed thread plays the output once the pull is written; the steps
    // of the clock from then on move it.
    std::optional<double> first;
    for (int i = 0; i < 25 && !first; ++i) {
        step(elapsed + 2000);
        first = heardSoon([](auto h) { return h.has_value(); });
    }
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, 20.0);
    EXPECT_LE(*first, 20.004);
    // 100 ms more of the clock, exactly 100 ms more of the media.
    step(elapsed + 100000);
    const std::optional<double> later = heardSoon([&](auto h) { return h && *h >= *first + 0.0999; });
    ASSERT_TRUE(later.has_value());
    EXPECT_NEAR(*later - *first, 0.1, 0.0001);
    // The silence after the sound has no time.
    step(elapsed + 500000);
    const std::optional<double> after = heardSoon([](auto h) { return !h.has_value(); });
    EXPECT_FALSE(after.has_value());
    renderer.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioRendererHeardTime,
                         testing::Values(RateCase{"mono_8k", 1, 8000, 256000}, RateCase{"mono_16k", 1, 16000, 128000},
                                         RateCase{"stereo_22k", 2, 22050, 50000},
                                         RateCase{"stereo_44k", 2, 44100, 50000},
                                         RateCase{"stereo_48k", 2, 48000, 50000}),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

}  // namespace

namespace {

// An owner whose sound is decoded bit by bit on a thread of its own, as the
// engine's is: a pull gets what has been decoded, the rest silence, and
// every piece decoded is announced with SoundArrived. Sample k is k + 1.
class LateSoundOwner : public AudioRendererOwner {
public:
    int ReadAudio(uint8_t* buf, int len) override {
        AudioStamp stamp;
        return ReadTimedAudio(buf, len, &stamp);
    }
    int ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        const int samples = static_cast<int>(std::min<int64_t>(len / 2, m_decoded - m_given));
        auto* out = reinterpret_cast<int16_t*>(buf);
        for (int i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(m_given + i + 1);
        std::memset(buf + samples * 2, 0, static_cast<size_t>(len - samples * 2));
        *stamp = samples > 0 ? AudioStamp{true, m_given / 32000.0, samples * 2} : AudioStamp{};
        m_given += samples;
        return len - samples * 2;
    }
    // Decodes count more samples.
    void Decode(int64_t count) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_decoded += count;
    }

private:
    std::mutex m_mutex;
    int64_t m_decoded = 0;
    int64_t m_given = 0;
};

}  // namespace

// Sound that comes late, in pieces of irregular size and at irregular
// moments (sometimes faster than it plays, sometimes slower), stopped and
// started on the way: every sample is heard once, in order.
TEST(AudioRenderer, SoundThatComesLateIsHeardWholeAndInOrder) {
    TempDir dir;
    const std::string file = dir.File("out.raw");
    SoundEnv env("disk", file);
    LateSoundOwner owner;
    constexpr int64_t kTotal = 16000 * 2 * 2;  // 2 s of 16 kHz stereo
    {
        AudioRenderer renderer(&owner);
        renderer.SetPlaying(false);
        const WAVEFORMATEX format = Pcm(2, 16000);
        ASSERT_EQ(renderer.Start(&format), 0);
        renderer.SetPlaying(true);
        int64_t decoded = 0;
        for (int step = 0; decoded < kTotal; ++step) {
            const int64_t piece = std::min<int64_t>(kTotal - decoded, 512 * (1 + step * 7 % 5));
            owner.Decode(piece);
            decoded += piece;
            renderer.SoundArrived();
            std::this_thread::sleep_for(std::chrono::milliseconds(step * 13 % 40));
            if (step == 20) renderer.SetPlaying(false);
            if (step == 25) renderer.SetPlaying(true);
        }
        // Decoded faster than it plays: the rest is heard meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        renderer.Shutdown();
    }
    std::vector<int16_t> heard;
    for (int16_t s : Samples(ReadWholeFile(file)))
        if (s != 0) heard.push_back(s);
    ASSERT_EQ(heard.size(), static_cast<size_t>(kTotal));
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], static_cast<int16_t>(i + 1)) << "sample " << i;
}

// The first pull after a start or a seek may find only a sliver decoded.
// Started on it, the output ran dry at once: the sound was heard with a gap
// and the clock fell behind the pictures by its length. It waits for a
// quarter of sound instead, or, for a stream that has no more, a quarter's
// time.
struct SliverCase {
    const char* name;
    int64_t restSamples;  // decoded 30 ms after the first 10 ms
};

class AudioRendererFirstSound : public testing::TestWithParam<SliverCase> {};

TEST_P(AudioRendererFirstSound, IsHeardWithoutAGap) {
    TempDir dir;
    const std::string file = dir.File("out.raw");
    SoundEnv env("disk", file);
    LateSoundOwner owner;
    constexpr int64_t kSliver = 160;  // 10 ms of 16 kHz mono
    {
        AudioRenderer renderer(&owner);
        const WAVEFORMATEX format = Pcm(1, 16000);
        ASSERT_EQ(renderer.Start(&format), 0);
        owner.Decode(kSliver);
        renderer.SoundArrived();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        owner.Decode(GetParam().restSamples);
        renderer.SoundArrived();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        renderer.Shutdown();
    }
    const std::vector<int16_t> out = Samples(ReadWholeFile(file));
    const size_t first = std::find_if(out.begin(), out.end(), [](int16_t v) { return v != 0; }) - out.begin();
    ASSERT_LT(first, out.size()) << "nothing heard";
    const int64_t total = kSliver + GetParam().restSamples;
    ASSERT_GE(out.size(), first + total);
    for (int64_t i = 0; i < total; ++i) ASSERT_EQ(out[first + i], static_cast<int16_t>(i + 1)) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioRendererFirstSound,
                         testing::Values(SliverCase{"more_follows", 16000}, SliverCase{"nothing_follows", 0}),
                         [](const testing::TestParamInfo<SliverCase>& info) { return info.param.name; });
