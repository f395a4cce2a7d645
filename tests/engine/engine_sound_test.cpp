// The sound that the engine plays, as SDL's disk driver writes it: compared
// with the samples of the source, and with silence where there must be some.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/engine_host.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace {

// No sample of this file is 0, so silence and sound cannot be confused.
const char kWav[] = "engine_tone_s16_1500ms.wav";

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t from = 0) {
    std::vector<int16_t> samples((bytes.size() - from) / 2);
    std::memcpy(samples.data(), bytes.data() + from, samples.size() * 2);
    return samples;
}

// The samples of a RIFF WAVE file's data chunk.
std::vector<int16_t> WavSamples(const std::string& path) {
    const std::vector<uint8_t> file = ReadWholeFile(path);
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            std::vector<uint8_t> data(file.begin() + at + 8, file.begin() + at + 8 + size);
            return Samples(data);
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<int16_t> WithoutSilence(const std::vector<int16_t>& samples) {
    std::vector<int16_t> sound;
    for (int16_t s : samples)
        if (s != 0) sound.push_back(s);
    return sound;
}

// Zero samples between the first and the last sound sample.
size_t SilenceInside(const std::vector<int16_t>& samples) {
    size_t first = 0, last = samples.size();
    while (first < last && samples[first] == 0) ++first;
    while (last > first && samples[last - 1] == 0) --last;
    size_t zeros = 0;
    for (size_t i = first; i < last; ++i) zeros += samples[i] == 0;
    return zeros;
}

class SoundOutput : public testing::Test {
protected:
    void SetUp() override {
        // Read by SDL whenever it opens the output.
        setenv("SDL_DISKAUDIOFILE", m_out.c_str(), 1);
        m_source = WavSamples(MediaPath(kWav));
        ASSERT_EQ(m_source.size(), 44100u * 3);  // 1.5 s of stereo
    }

    // Lets the sound already in the output buffer play out, then ends the
    // engine, which closes the output file.
    std::vector<int16_t> Played(Engine& engine) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        engine.Release();
        return Samples(ReadWholeFile(m_out));
    }

    TempDir m_dir;
    const std::string m_out = m_dir.File("played.raw");
    std::vector<int16_t> m_source;
    RecordingCallback m_host;
};

TEST_F(SoundOutput, ThePlayedSoundIsExactlyTheFilesSamples) {
    Engine engine;
    engine->Init(&m_host);
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    const std::vector<int16_t> played = Played(engine);
    // Nothing lost, repeated or reordered, up to the very last sample.
    EXPECT_EQ(WithoutSilence(played), m_source);
    // At most a short gap where playing began before the first decoded
    // sound was queued; never a gap later on.
    EXPECT_LE(SilenceInside(played), 4096u);
}

TEST_F(SoundOutput, PausedTheOutputIsSilentAndTheClockHolds) {
    Engine engine;
    engine->Init(&m_host);
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(WaitForPosition(engine.get(), 0.4));
    ASSERT_GE(engine->Pause(), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Paused));
    // The position is the sound heard: what the output held when the pause
    // came is still heard, then the clock stands.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double held = 0, later = 0;
    engine->GetTimes(&held, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    engine->GetTimes(&later, nullptr);
    EXPECT_EQ(later, held);
    EXPECT_LT(held, 1.2);
    ASSERT_GE(engine->Play(), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    const std::vector<int16_t> played = Played(engine);
    // Paused, nothing was played and nothing was dropped: the sound goes on
    // where it stopped.
    EXPECT_EQ(WithoutSilence(played), m_source);
    EXPECT_GE(SilenceInside(played), 44100u * 2 * 4 / 10);
}

TEST_F(SoundOutput, MutedTheOutputIsSilentWhileTheClockRunsToTheEnd) {
    Engine engine;
    IMediaGraph* graph = engine.get();
    int volumeBefore = -1, volumeAfter = -1;
    m_host.onOpened = [&](IMediaSource*, int) {
        bool mute = true;
        graph->GetVolume(&volumeBefore);
        graph->SetVolume(-1, &mute);
        graph->GetVolume(&volumeAfter);
    };
    engine->Init(&m_host);
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(WaitForPosition(engine.get(), 0.5));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    double position = 0, duration = 0;
    engine->GetTimes(&position, &duration);
    EXPECT_EQ(position, 1.5);
    EXPECT_EQ(volumeBefore, 100);
    EXPECT_EQ(volumeAfter, 100);
    const std::vector<int16_t> played = Played(engine);
    ASSERT_FALSE(played.empty());
    EXPECT_TRUE(WithoutSilence(played).empty());
}

TEST_F(SoundOutput, EveryOpenClearsMute) {
    Engine engine;
    IMediaGraph* graph = engine.get();
    bool first = true;
    m_host.onOpened = [&](IMediaSource*, int) {
        if (!first) return;
        first = false;
        bool mute = true;
        graph->SetVolume(-1, &mute);
    };
    engine->Init(&m_host);
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    // The first file played muted, so what the output holds is the second's.
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(m_host.WaitForCount(Ev::Opened, 2));
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    EXPECT_EQ(WithoutSilence(Played(engine)), m_source);
}

// The next file has the same format, so the output keeps running (SDL's disk
// driver would start its file anew on a new open): it holds both plays.
TEST_F(SoundOutput, TheOutputGoesOnIntoTheNextFileOfTheSameFormat) {
    Engine engine;
    engine->Init(&m_host);
    for (size_t open = 1; open <= 2; ++open) {
        ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
        ASSERT_TRUE(m_host.WaitForCount(Ev::Opened, open));
        ASSERT_TRUE(WaitForState(engine.get(), Playing));
        ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    }
    std::vector<int16_t> twice = m_source;
    twice.insert(twice.end(), m_source.begin(), m_source.end());
    EXPECT_EQ(WithoutSilence(Played(engine)), twice);
}

TEST_F(SoundOutput, AVolumeWithoutMuteSetsItAndUnmutes) {
    Engine engine;
    IMediaGraph* graph = engine.get();
    m_host.onOpened = [&](IMediaSource*, int) {
        bool mute = true;
        graph->SetVolume(-1, &mute);
    };
    engine->Init(&m_host);
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(WaitForPosition(engine.get(), 0.3));
    engine->SetVolume(70, nullptr);
    int volume = -1;
    engine->GetVolume(&volume);
    EXPECT_EQ(volume, 70);
    ASSERT_TRUE(WaitForState(engine.get(), Stopped, std::chrono::seconds(30)));
    const std::vector<int16_t> played = Played(engine);
    const std::vector<int16_t> sound = WithoutSilence(played);
    // Only what came after the unmute is heard, and attenuated.
    EXPECT_FALSE(sound.empty());
    EXPECT_LT(sound.size(), m_source.size());
    int loudest = 0, loudestSource = 0;
    for (int16_t v : sound) loudest = std::max(loudest, std::abs(int(v)));
    for (int16_t v : m_source) loudestSource = std::max(loudestSource, std::abs(int(v)));
    EXPECT_LT(loudest, loudestSource / 2);
}

TEST_F(SoundOutput, AFileWithoutSoundAfterOneWithSoundPlaysSilence) {
    Engine engine;
    engine->Init(&m_host);
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(WaitForPosition(engine.get(), 0.5));
    // Opened while the sound plays: the output keeps running for the
    // video-only file, and what its buffer holds must not be played again.
    ASSERT_GE(engine->OpenFile(MediaPath("engine_bframes_160x120_2s.mp4").c_str()), 1);
    ASSERT_TRUE(m_host.WaitForCount(Ev::Opened, 2));
    ASSERT_TRUE(WaitForState(engine.get(), Playing));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<int16_t> sound = WithoutSilence(Played(engine));
    ASSERT_FALSE(sound.empty());
    ASSERT_LT(sound.size(), m_source.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), m_source.begin()));
}

TEST_F(SoundOutput, VolumeRoundTripsOnlyOnceThereIsAnOutput) {
    Engine engine;
    IMediaGraph* graph = engine.get();
    bool mute = true;
    int volume = -123;
    engine->SetVolume(30, &mute);
    engine->GetVolume(&volume);
    EXPECT_EQ(volume, -123);
    std::vector<int> seen;
    m_host.onOpened = [&](IMediaSource*, int) {
        int v = -1;
        graph->GetVolume(&v);
        seen.push_back(v);
        for (int set : {50, 0, 100}) {
            graph->SetVolume(set, nullptr);
            graph->GetVolume(&v);
            seen.push_back(v);
        }
    };
    engine->Init(&m_host);
    engine->GetVolume(&volume);
    EXPECT_EQ(volume, -123);  // no sound buffer before a sound opens
    ASSERT_GE(engine->OpenFile(MediaPath(kWav).c_str()), 1);
    ASSERT_TRUE(m_host.WaitForCount(Ev::Opened, 1));
    // The 30 set before Init went nowhere; each volume set reads back.
    EXPECT_EQ(seen, (std::vector<int>{100, 50, 0, 100}));
}

// The volume is the sound output's, which goes on into a file whose sound
// has the same format and starts again at 100 for another: a host sets it
// after every open.
TEST_F(SoundOutput, SoundOfAnotherFormatStartsAtFullVolume) {
    Engine engine;
    IMediaGraph* graph = engine.get();
    std::vector<int> seen;
    m_host.onOpened = [&](IMediaSource*, int) {
        int volume = -1;
        graph->GetVolume(&volume);
        seen.push_back(volume);
        graph->SetVolume(30, nullptr);
    };
    engine->Init(&m_host);
    const char* const files[] = {kWav, kWav, "engine_end_pcm_8k_mono_2s.wav"};
    for (size_t open = 1; open <= 3; ++open) {
        ASSERT_GE(engine->OpenFile(MediaPath(files[open - 1]).c_str()), 1);
        ASSERT_TRUE(m_host.WaitForCount(Ev::Opened, open));
    }
    EXPECT_EQ(seen, (std::vector<int>{100, 30, 100}));
}

}  // namespace
