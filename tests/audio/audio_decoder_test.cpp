#include "decode/audio_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "audio/audio_test_media.h"
#include "decode/audio_timeline.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "support/wav_header.h"

namespace {

// Opens name in a fresh decoder; the test fails when the file does not open.
struct OpenedDecoder {
    explicit OpenedDecoder(const std::string& name) : media(MediaPath(name)) {
        if (media.ok()) duration = decoder.Open(media.stream());
    }
    OpenedMedia media;
    AudioDecoder decoder;
    double duration = 0.0;
};

// Sends and decodes one packet; the bytes it queued.
int DecodeOnePacket(OpenedDecoder& d, int64_t* pts = nullptr) {
    PacketHolder holder;
    if (!d.media.NextPacket(holder.packet)) return -1;
    if (pts) *pts = holder.packet->pts;
    const int before = d.decoder.GetQueuedBytes();
    d.decoder.SendPacket(holder.packet);
    av_packet_unref(holder.packet);
    d.decoder.DecodeFrames();
    return d.decoder.GetQueuedBytes() - before;
}

struct FormatCase {
    const char* file;
    int channels;
    int rate;       // of the output
    double toneHz;  // in every output channel
    double seconds = 1.0;
};

class AudioFormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormatTable, RecordFollowsTheStreamAndPcmHoldsTheTone) {
    const FormatCase c = GetParam();
    OpenedDecoder d(c.file);
    ASSERT_TRUE(d.media.ok());
    EXPECT_NEAR(d.duration, c.seconds, 0.05);
    const WAVEFORMATEX* f = d.decoder.GetWaveFormat();
    EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f->nChannels, c.channels);
    EXPECT_EQ(f->nSamplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(f->wBitsPerSample, 16);
    EXPECT_EQ(f->nBlockAlign, c.channels * 2);
    EXPECT_EQ(f->nAvgBytesPerSec, static_cast<uint32_t>(c.channels * 2 * c.rate));
    EXPECT_EQ(f->cbSize, 0);
    EXPECT_EQ(d.decoder.GetStreamIndex(), d.media.stream()->index);

    const std::vector<uint8_t> pcm = DecodeAll(d.decoder, d.media);
    const double bytesPerSecond = c.rate * c.channels * 2.0;
    EXPECT_NEAR(static_cast<double>(pcm.size()), c.seconds * bytesPerSecond, bytesPerSecond * 0.05);
    for (int ch = 0; ch < c.channels; ++ch) {
        const std::vector<int16_t> samples = Channel(pcm, c.channels, ch);
        const double level = ToneAmplitude(samples, c.toneHz, c.rate);
        EXPECT_GT(level, 1000.0) << "channel " << ch;
        EXPECT_LT(ToneAmplitude(samples, c.toneHz * 1.25, c.rate), level / 20) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, AudioFormatTable,
                         testing::Values(FormatCase{"audio_mono_44k.wav", 1, 44100, 440},
                                         FormatCase{"audio_stereo_48k.flac", 2, 48000, 440},
                                         FormatCase{"audio_stereo_8k.wav", 2, 8000, 440},
                                         FormatCase{"audio_stereo_96k.wav", 2, 96000, 440},
                                         FormatCase{"audio_51_48k.flac", 2, 48000, 1000},
                                         FormatCase{"audio_6ch_no_layout.au", 2, 48000, 440},
                                         FormatCase{"audio_stereo_100hz.wav", 2, 8000, 10, 25.0},
                                         FormatCase{"audio_mono_8k_long_frames.flac", 1, 8000, 440, 20.0},
                                         FormatCase{"audio_mono_50hz.wav", 1, 8000, 5, 40.0},
                                         FormatCase{"audio_mono_384k.wav", 1, 200000, 440}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(AudioDecoder, DownMixesFiveOneToStereoByPosition) {
    OpenedDecoder d("audio_51_48k.flac");
    ASSERT_TRUE(d.media.ok());
    const std::vector<uint8_t> pcm = DecodeAll(d.decoder, d.media);
    const std::vector<int16_t> left = Channel(pcm, 2, 0);
    const std::vector<int16_t> right = Channel(pcm, 2, 1);
    // Front left only on the left; the centre equally on both sides.
    EXPECT_GT(ToneAmplitude(left, 440, 48000), 1000.0);
    EXPECT_LT(ToneAmplitude(right, 440, 48000), 20.0);
    const double centreLeft = ToneAmplitude(left, 1000, 48000);
    EXPECT_GT(centreLeft, 1000.0);
    EXPECT_NEAR(ToneAmplitude(right, 1000, 48000), centreLeft, centreLeft * 0.02);
}

TEST(AudioDecoder, PcmWavComesOutByteForByteInOddPulls) {
    OpenedDecoder d("audio_exact_s16.wav");
    ASSERT_TRUE(d.media.ok());
    const std::vector<uint8_t> expected = WavData(MediaPath("audio_exact_s16.wav"));
    ASSERT_EQ(expected.size(), 44100u * 4);
    const std::vector<uint8_t> pcm = DecodeAll(d.decoder, d.media, {1, 3, 7, 1001, 4093, 5});
    ASSERT_EQ(pcm.size(), expected.size());
    EXPECT_TRUE(pcm == expected);
}

class FloatPlanarTone : public testing::TestWithParam<const char*> {};

TEST_P(FloatPlanarTone, BecomesASixteenBitToneOfTheSameFrequencyAndLevel) {
    OpenedDecoder d(GetParam());
    ASSERT_TRUE(d.media.ok());
    ASSERT_TRUE(av_sample_fmt_is_planar(static_cast<AVSampleFormat>(d.media.stream()->codecpar->format)));
    ASSERT_EQ(d.decoder.GetWaveFormat()->nChannels, 1);
    std::vector<int16_t> samples = Channel(DecodeAll(d.decoder, d.media), 1, 0);
    ASSERT_GT(samples.size(), 40000u);
    // Leave out the codec's ramp at both ends.
    samples = {samples.begin() + 4410, samples.end() - 4410};
    EXPECT_NEAR(CrossingFrequency(samples, 44100), 1000.0, 5.0);
    EXPECT_NEAR(ToneAmplitude(samples, 1000, 44100), 4096.0, 4096 * 0.05);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FloatPlanarTone, testing::Values("audio_tone_1k.m4a", "audio_tone_1k.ogg"),
                         [](const auto& info) { return std::string(std::strstr(info.param, ".m4a") ? "aac" : "vorbis"); });

TEST(AudioDecoderReadPcm, PullEndingInTheSecondChunkKeepsItsRestAtTheFront) {
    OpenedDecoder d("audio_exact_s16.wav");
    ASSERT_TRUE(d.media.ok());
    const std::vector<uint8_t> expected = WavData(MediaPath("audio_exact_s16.wav"));
    int64_t pts1 = 0;
    int64_t pts2 = 0;
    const int first = DecodeOnePacket(d, &pts1);
    const int second = DecodeOnePacket(d, &pts2);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 8);
    ASSERT_NE(pts1, pts2);
    const AVRational tb = d.media.stream()->time_base;

    const int len = first + second / 2;
    std::vector<uint8_t> out(len + second, 0xAA);
    std::atomic<double> clock{-1.0};
    EXPECT_EQ(ReadPcmInto(d.decoder, out.data(), len, &clock), 0);
    EXPECT_DOUBLE_EQ(clock.load(), pts2 * av_q2d(tb));
    EXPECT_EQ(d.decoder.GetQueuedBytes(), first + second - len);

    // The rest of the second chunk comes next, still at its own time.
    clock = -1.0;
    const int rest = first + second - len;
    EXPECT_EQ(ReadPcmInto(d.decoder, out.data() + len, rest, &clock), 0);
    EXPECT_DOUBLE_EQ(clock.load(), pts2 * av_q2d(tb));
    EXPECT_EQ(d.decoder.GetQueuedBytes(), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + first + second, expected.begin()));
}

// A pull that goes on from a time before the queued sound (a sound stream
// that starts after the pictures, a hole in its timestamps) gets silence up
// to the sound's time, timed from where it goes on; a gap of a frame's
// rounding or a jump of the timestamps does not.
struct GapCase {
    const char* name;
    double from;         // the stream time the pull goes on from
    double silence;      // seconds of silence before the sound
};

class AudioDecoderGap : public testing::TestWithParam<GapCase> {};

TEST_P(AudioDecoderGap, IsFilledWithTimedSilenceOnlyWhenItIsAPause) {
    OpenedDecoder d("audio_exact_s16.wav");
    ASSERT_TRUE(d.media.ok());
    const std::vector<uint8_t> expected = WavData(MediaPath("audio_exact_s16.wav"));
    const int queued = DecodeOnePacket(d);
    ASSERT_GT(queued, 0);
    const WAVEFORMATEX* format = d.decoder.GetWaveFormat();
    const int silent = static_cast<int>(GetParam().silence * format->nAvgBytesPerSec) / format->nBlockAlign *
                       format->nBlockAlign;
    std::vector<uint8_t> out(silent + queued, 0xAA);
    const PcmRead read = d.decoder.ReadPcm(out.data(), static_cast<int>(out.size()), GetParam().from);
    EXPECT_EQ(read.silentBytes, 0);
    ASSERT_TRUE(read.start.has_value());
    EXPECT_NEAR(*read.start, silent > 0 ? GetParam().from : 0.0, 1e-9);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + silent, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(out.begin() + silent, out.end(), expected.begin()));
    EXPECT_EQ(d.decoder.GetQueuedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Gaps, AudioDecoderGap,
                         testing::Values(GapCase{"pause", -0.5, 0.5}, GapCase{"rounding", -0.02, 0.0},
                                         GapCase{"jump", -20.0, 0.0}),
                         [](const testing::TestParamInfo<GapCase>& info) { return info.param.name; });

TEST(AudioDecoderReadPcm, EmptyQueueGivesSilenceAndLeavesTheClock) {
    OpenedDecoder d("audio_mono_44k.wav");
    ASSERT_TRUE(d.media.ok());
    std::vector<uint8_t> out(1000, 0xAA);
    std::atomic<double> clock{12.5};
    EXPECT_EQ(ReadPcmInto(d.decoder, out.data(), 1000, &clock), 1000);
    EXPECT_EQ(clock.load(), 12.5);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 1000);
    EXPECT_EQ(ReadPcmInto(d.decoder, out.data(), 0, &clock), 0);
}

TEST(AudioDecoderReadPcm, ShortQueueIsPaddedWithSilenceAtTheEnd) {
    OpenedDecoder d("audio_exact_s16.wav");
    ASSERT_TRUE(d.media.ok());
    const int queued = DecodeOnePacket(d);
    ASSERT_GT(queued, 0);
    std::vector<uint8_t> out(queued + 100, 0xAA);
    std::atomic<double> clock{-1.0};
    EXPECT_EQ(ReadPcmInto(d.decoder, out.data(), queued + 100, &clock), 100);
    EXPECT_EQ(std::count(out.begin() + queued, out.end(), 0), 100);
    EXPECT_EQ(clock.load(), 0.0);
}

// A frame without a time follows the one before it; with none timed before
// it, it is played but leaves the clock.
TEST(AudioDecoderReadPcm, ChunkWithoutTimestampFollowsTheOneBefore) {
    OpenedDecoder d("audio_exact_s16.wav");
    ASSERT_TRUE(d.media.ok());
    auto untimed = [&d] {
        PacketHolder holder;
        if (!d.media.NextPacket(holder.packet)) return -1;
        holder.packet->pts = AV_NOPTS_VALUE;
        holder.packet->dts = AV_NOPTS_VALUE;
        const int before = d.decoder.GetQueuedBytes();
        d.decoder.SendPacket(holder.packet);
        av_packet_unref(holder.packet);
        d.decoder.DecodeFrames();
        return d.decoder.GetQueuedBytes() - before;
    };
    const int first = untimed();
    int64_t pts = AV_NOPTS_VALUE;
    const int second = DecodeOnePacket(d, &pts);
    const int third = untimed();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(third, 0);
    const AVRational timeBase = d.media.stream()->time_base;
    const double bytesPerSecond = d.decoder.GetWaveFormat()->nAvgBytesPerSec;

    std::vector<uint8_t> out(first);
    std::atomic<double> clock{7.0};
    ASSERT_EQ(ReadPcmInto(d.decoder, out.data(), first, &clock), 0);
    EXPECT_EQ(clock.load(), 7.0);
    EXPECT_NE(std::count(out.begin(), out.end(), 0), first);
    out.assign(second, 0);
    ASSERT_EQ(ReadPcmInto(d.decoder, out.data(), second, &clock), 0);
    EXPECT_NEAR(clock.load(), pts * av_q2d(timeBase), 1e-9);
    out.assign(third, 0);
    ASSERT_EQ(ReadPcmInto(d.decoder, out.data(), third, &clock), 0);
    EXPECT_NEAR(clock.load(), pts * av_q2d(timeBase) + second / bytesPerSecond, 1e-9);
}

// The frame times a stream's timeline gives, frame by frame: the container's
// where they run on with the sound, else where the sound before ended.
constexpr int64_t kSeekHere = INT64_MIN + 1;
constexpr int64_t kNone = AV_NOPTS_VALUE;

struct TimelineFrame {
    int64_t pts;  // kSeekHere: a seek comes before the next frame
    int rate = 0;
    int samples = 0;
    int64_t expected = 0;
};

struct TimelineCase {
    const char* name;
    AVRational timeBase;
    int openedRate;
    std::vector<TimelineFrame> frames;
    friend void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }
};

class AudioTimelineTable : public testing::TestWithParam<TimelineCase> {};

TEST_P(AudioTimelineTable, PlacesEachFrame) {
    const TimelineCase& c = GetParam();
    AudioTimeline timeline;
    timeline.Start(c.timeBase, c.openedRate);
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const TimelineFrame& f = c.frames[i];
        if (f.pts == kSeekHere) {
            timeline.Restart();
            continue;
        }
        EXPECT_EQ(timeline.Place(f.pts, f.rate, f.samples), f.expected) << "frame " << i;
    }
}

// ADTS counts 1024 samples as 655360 units of 1/28224000 s at 44100 Hz,
// also after a join where the sound goes on at another rate.
constexpr AVRational kAdts{1, 28224000};
constexpr int64_t k44 = 655360;
constexpr int64_t k22 = 2 * k44;

INSTANTIATE_TEST_SUITE_P(
    Streams, AudioTimelineTable,
    testing::Values(
        // Milliseconds rounded to the container's clock.
        TimelineCase{"stated_times_kept", {1, 1000}, 44100,
                     {{0, 44100, 1024, 0}, {23, 44100, 1024, 23}, {46, 44100, 1024, 46}, {70, 44100, 1024, 70}}},
        // IMA ADPCM WAV: one time for the four blocks of a packet; nothing
        // before the first timed one.
        TimelineCase{"untimed_frames_follow", {1, 44100}, 44100,
                     {{kNone, 44100, 1017, kNone},
                      {0, 44100, 1017, 0},
                      {kNone, 44100, 1017, 1017},
                      {kNone, 44100, 1017, 2034},
                      {4068, 44100, 1017, 4068}}},
        // A chained Ogg's next link counts from 0 again.
        TimelineCase{"clock_starting_again_goes_on", {1, 44100}, 44100,
                     {{0, 44100, 44100, 0}, {44100, 44100, 44100, 44100}, {0, 44100, 44100, 88200},
                      {44100, 44100, 44100, 132300}}},
        // Transport streams joined: 48 ms of sound twice, and a hole of a
        // second, at the stream's rate, are the container's to tell.
        TimelineCase{"overlap_and_hole_kept", {1, 90000}, 48000,
                     {{0, 48000, 1024, 0}, {1920, 48000, 1024, 1920}, {-480, 48000, 1024, -480},
                      {1440, 48000, 1024, 1440}, {93360, 48000, 1024, 93360}}},
        // ADTS 44.1 kHz, then 22.05 kHz counted at 44.1, then 44.1 again.
        TimelineCase{"slow_clock_at_a_lower_rate", kAdts, 44100,
                     {{0, 44100, 1024, 0}, {k44, 44100, 1024, k44}, {2 * k44, 22050, 1024, 2 * k44},
                      {3 * k44, 22050, 1024, 2 * k44 + k22}, {4 * k44, 22050, 1024, 2 * k44 + 2 * k22},
                      {5 * k44, 44100, 1024, 2 * k44 + 3 * k22}, {6 * k44, 44100, 1024, 3 * k44 + 3 * k22}}},
        // ADTS 22.05 kHz, then 44.1 kHz counted at 22.05.
        TimelineCase{"fast_clock_at_a_higher_rate", kAdts, 22050,
                     {{0, 22050, 1024, 0}, {k22, 22050, 1024, k22}, {2 * k22, 44100, 1024, 2 * k22},
                      {3 * k22, 44100, 1024, 2 * k22 + k44}, {4 * k22, 44100, 1024, 2 * k22 + 2 * k44}}},
        // After a seek the frames are placed by their own times again.
        TimelineCase{"seek_forgets_the_move", {1, 44100}, 44100,
                     {{0, 44100, 44100, 0}, {0, 44100, 44100, 44100}, {kSeekHere}, {22050, 44100, 1024, 22050},
                      {kNone, 44100, 1024, 23074}}}),
    [](const testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST(AudioDecoder, BudgetStopsDecodingWithoutTouchingTheCodec) {
    OpenedDecoder d("audio_mono_8k_5s.wav");
    ASSERT_TRUE(d.media.ok());
    // Four seconds of 8 kHz mono 16-bit output.
    const int budget = 4 * 8000 * 2;
    int last = 0;
    while (d.decoder.HasRoom()) {
        last = DecodeOnePacket(d);
        ASSERT_GT(last, 0) << "the file ran out below the budget";
    }
    const int full = d.decoder.GetQueuedBytes();
    EXPECT_GE(full, budget);
    EXPECT_LT(full - last, budget);

    // A packet sent now stays in the codec while the queue is full.
    PacketHolder holder;
    ASSERT_TRUE(d.media.NextPacket(holder.packet));
    ASSERT_EQ(d.decoder.SendPacket(holder.packet), 0);
    EXPECT_EQ(d.decoder.DecodeFrames(), -1);
    EXPECT_EQ(d.decoder.GetQueuedBytes(), full);

    std::vector<uint8_t> out(full);
    std::atomic<double> clock{0.0};
    ASSERT_EQ(ReadPcmInto(d.decoder, out.data(), full, &clock), 0);
    EXPECT_TRUE(d.decoder.HasRoom());
    EXPECT_EQ(d.decoder.DecodeFrames(), 0);
    EXPECT_GT(d.decoder.GetQueuedBytes(), 0);
}

struct ChannelChangeCase {
    const char* file;
    bool durationKnown;
    double secondsOut;
};

class MidStreamChannelChange : public testing::TestWithParam<ChannelChangeCase> {};

TEST_P(MidStreamChannelChange, GoesOnOnlyWhenTheDurationIsKnown) {
    const ChannelChangeCase c = GetParam();
    OpenedDecoder d(c.file);
    ASSERT_TRUE(d.media.ok());
    EXPECT_EQ(d.duration >= 0.1, c.durationKnown);
    const std::vector<uint8_t> pcm = DecodeAll(d.decoder, d.media);
    // The output stays mono, as opened.
    EXPECT_EQ(d.decoder.GetWaveFormat()->nChannels, 1);
    EXPECT_NEAR(pcm.size() / (44100.0 * 2), c.secondsOut, 0.1);
    const std::vector<int16_t> samples = Channel(pcm, 1, 0);
    ASSERT_GT(samples.size(), 8820u);
    const std::vector<int16_t> tail(samples.end() - 8820, samples.end() - 4410);
    EXPECT_NEAR(CrossingFrequency(tail, 44100), 440.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Containers, MidStreamChannelChange,
                         testing::Values(ChannelChangeCase{"audio_mono_then_stereo.mp3", true, 2.0},
                                         ChannelChangeCase{"audio_mono_then_stereo.mka", false, 1.0}),
                         [](const auto& info) { return std::string(info.param.durationKnown ? "known" : "unknown"); });

// A mono 16-bit WAV of silence whose header states rate.
std::string WriteSilentWav(const TempDir& dir, uint32_t rate) {
    const uint32_t dataBytes = 4096;
    std::vector<uint8_t> wav = WavHeader(1, rate, 16, dataBytes);
    wav.resize(wav.size() + dataBytes, 0);
    const std::string path = dir.File("rate_" + std::to_string(rate) + ".wav");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return path;
    std::fwrite(wav.data(), 1, wav.size(), file);
    std::fclose(file);
    return path;
}

class AbsurdRate : public testing::TestWithParam<uint32_t> {};

// A header can state any rate; one no output could be fed from is refused as
// a failed open, and it holds up no reading of the other streams.
TEST_P(AbsurdRate, IsRefusedAndNeverFillsTheQueue) {
    TempDir dir;
    OpenedMedia media(WriteSilentWav(dir, GetParam()));
    ASSERT_TRUE(media.ok());
    ASSERT_EQ(media.stream()->codecpar->sample_rate, static_cast<int>(GetParam()));
    AudioDecoder decoder;
    EXPECT_EQ(decoder.Open(media.stream()), 0.0);
    EXPECT_EQ(decoder.GetStreamIndex(), media.stream()->index);
    PacketHolder holder;
    ASSERT_TRUE(media.NextPacket(holder.packet));
    decoder.SendPacket(holder.packet);
    EXPECT_EQ(decoder.DecodeFrames(), -1);
    EXPECT_EQ(decoder.GetQueuedBytes(), 0);
    EXPECT_TRUE(decoder.HasRoom());
    std::vector<uint8_t> out(64, 0xAA);
    std::atomic<double> clock{0.0};
    EXPECT_EQ(ReadPcmInto(decoder, out.data(), 64, &clock), 64);
}

INSTANTIATE_TEST_SUITE_P(Rates, AbsurdRate, testing::Values(600000000u, 2147483647u));

struct LowRateCase {
    uint32_t rate;
    uint32_t samples;
};

class LowRate : public testing::TestWithParam<LowRateCase> {};

// A stream below the rates an output takes comes out at 8000 Hz and as long
// as it is, its level kept; even one shorter than the resampler's filter
// (which alone gave out nothing at all for it) and one packet of 41 s.
TEST_P(LowRate, ComesOutWholeAtTheLowestOutputRate) {
    const LowRateCase& c = GetParam();
    constexpr int16_t kLevel = 8000;
    TempDir dir;
    const std::string path = dir.File("low.wav");
    std::vector<uint8_t> wav = WavHeader(1, c.rate, 16, c.samples * 2);
    for (uint32_t i = 0; i < c.samples; ++i) wav.insert(wav.end(), {kLevel & 0xFF, kLevel >> 8});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
    OpenedMedia media(path);
    ASSERT_TRUE(media.ok());
    AudioDecoder decoder;
    decoder.Open(media.stream());
    ASSERT_EQ(decoder.GetWaveFormat()->nSamplesPerSec, 8000u);
    const std::vector<int16_t> pcm = Channel(DecodeAll(decoder, media), 1, 0);
    const double seconds = static_cast<double>(c.samples) / c.rate;
    EXPECT_NEAR(pcm.size() / 8000.0, seconds, 1.0 / 8000) << pcm.size() << " samples";
    ASSERT_FALSE(pcm.empty());
    // The middle holds the level (the filter rings at the edges).
    const int16_t middle = pcm[pcm.size() / 2];
    EXPECT_NEAR(middle, kLevel, kLevel / 10);
}

INSTANTIATE_TEST_SUITE_P(Rates, LowRate,
                         testing::Values(LowRateCase{1, 5}, LowRateCase{100, 10}, LowRateCase{50, 2048},
                                         LowRateCase{4000, 20000}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.samples);
                         });

TEST(AudioDecoder, WithoutAStreamEveryCallFails) {
    AudioDecoder decoder;
    std::vector<uint8_t> out(16, 0xAA);
    std::atomic<double> clock{3.0};
    PacketHolder holder;
    EXPECT_EQ(decoder.Open(nullptr), 0.0);
    EXPECT_EQ(decoder.GetStreamIndex(), -1);
    EXPECT_EQ(ReadPcmInto(decoder, out.data(), 16, &clock), -1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), 16);
    EXPECT_EQ(ReadPcmInto(decoder, nullptr, 16, &clock), -1);
    EXPECT_EQ(clock.load(), 3.0);
    EXPECT_EQ(decoder.SendPacket(holder.packet), -1);
    EXPECT_EQ(decoder.DecodeFrames(), -1);
    EXPECT_EQ(decoder.Drain(), -1);
    EXPECT_EQ(decoder.GetCodecId(), AV_CODEC_ID_NONE);
    EXPECT_FALSE(decoder.HasRoom());
    WAVEFORMATEX zero{};
    EXPECT_EQ(std::memcmp(decoder.GetWaveFormat(), &zero, sizeof zero), 0);
}

TEST(AudioDecoder, StreamWithoutDecoderStaysRecordedAndPlaysSilence) {
    OpenedMedia media(MediaPath("audio_mono_44k.wav"));
    ASSERT_TRUE(media.ok());
    media.stream()->codecpar->codec_id = AV_CODEC_ID_NONE;
    AudioDecoder decoder;
    EXPECT_EQ(decoder.Open(media.stream()), 0.0);
    EXPECT_EQ(decoder.GetStreamIndex(), media.stream()->index);
    EXPECT_EQ(decoder.DecodeFrames(), -1);
    std::vector<uint8_t> out(64, 0xAA);
    std::atomic<double> clock{0.0};
    EXPECT_EQ(ReadPcmInto(decoder, out.data(), 64, &clock), 64);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 64);
}

TEST(AudioDecoder, SendPacketReportsEagainWhileAFrameWaits) {
    OpenedDecoder d("audio_mono_44k.wav");
    ASSERT_TRUE(d.media.ok());
    EXPECT_EQ(d.decoder.GetCodecId(), AV_CODEC_ID_PCM_S16LE);
    PacketHolder holder;
    ASSERT_TRUE(d.media.NextPacket(holder.packet));
    // The codec takes a packet or two ahead, then refuses until a frame is
    // received; SendPacket gives up and reports that.
    int result = 0;
    for (int sent = 0; sent < 4 && result == 0; ++sent) result = d.decoder.SendPacket(holder.packet);
    EXPECT_EQ(result, AVERROR(EAGAIN));
    EXPECT_EQ(d.decoder.SendPacket(nullptr), -1);
}

TEST(AudioDecoder, PacketRefusedForNowIsHeldAndDecodedAfterTheWaitingFrame) {
    OpenedDecoder d("audio_mono_44k.wav");
    ASSERT_TRUE(d.media.ok());
    // The PCM codec takes two packets before it wants a frame taken out; the
    // third is held for it, and only a fourth is refused.
    PacketHolder holder;
    int taken = 0;
    int takenBytes = 0;
    int result = 0;
    while (result == 0 && taken < 8 && d.media.NextPacket(holder.packet)) {
        result = d.decoder.SendPacket(holder.packet);
        if (result == 0) {
            ++taken;
            takenBytes += holder.packet->size;
        }
        av_packet_unref(holder.packet);
    }
    EXPECT_EQ(result, AVERROR(EAGAIN));
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(d.decoder.DecodeFrames(), 0);
    // Mono 16-bit PCM decodes to the packets' own bytes: every packet taken
    // arrived, the held one too.
    EXPECT_EQ(d.decoder.GetQueuedBytes(), takenBytes);
}

TEST(AudioDecoder, FlushEmptiesTheQueueAndDrainedCodecTakesPacketsAgain) {
    OpenedDecoder d("audio_mono_44k.wav");
    ASSERT_TRUE(d.media.ok());
    ASSERT_GT(DecodeOnePacket(d), 0);
    EXPECT_EQ(d.decoder.Drain(), 0);
    PacketHolder holder;
    ASSERT_TRUE(d.media.NextPacket(holder.packet));
    EXPECT_EQ(d.decoder.SendPacket(holder.packet), AVERROR_EOF);
    d.decoder.Flush();
    EXPECT_EQ(d.decoder.GetQueuedBytes(), 0);
    EXPECT_EQ(d.decoder.SendPacket(holder.packet), 0);
    EXPECT_EQ(d.decoder.DecodeFrames(), 0);
    EXPECT_GT(d.decoder.GetQueuedBytes(), 0);
}

TEST(AudioDecoder, CloseKeepsTheRecordAndReopenReplacesIt) {
    OpenedDecoder d("audio_mono_44k.wav");
    ASSERT_TRUE(d.media.ok());
    WAVEFORMATEX* record = d.decoder.GetWaveFormat();
    ASSERT_GT(DecodeOnePacket(d), 0);
    d.decoder.Close();
    EXPECT_EQ(d.decoder.GetStreamIndex(), -1);
    EXPECT_EQ(d.decoder.GetQueuedBytes(), 0);
    EXPECT_EQ(record->nChannels, 1);
    EXPECT_EQ(record->nSamplesPerSec, 44100u);

    OpenedMedia other(MediaPath("audio_stereo_8k.wav"));
    ASSERT_TRUE(other.ok());
    EXPECT_NEAR(d.decoder.Open(other.stream()), 1.0, 0.05);
    EXPECT_EQ(d.decoder.GetWaveFormat(), record);
    EXPECT_EQ(record->nChannels, 2);
    EXPECT_EQ(record->nSamplesPerSec, 8000u);
}

// After a seek the PCM starts at the target: what comes before it is never
// queued, and the chunk that straddles it is cut there, its time with it.
TEST(AudioDecoder, DiscardBeforeCutsThePcmAtTheTarget) {
    const std::vector<uint8_t> wav = WavData(MediaPath("audio_mono_8k_5s.wav"));
    ASSERT_EQ(wav.size(), 5u * 8000 * 2);
    for (int64_t targetUs : {int64_t{0}, int64_t{1300000}, int64_t{2048000}, int64_t{4999875}}) {
        OpenedDecoder d("audio_mono_8k_5s.wav");
        ASSERT_TRUE(d.media.ok());
        d.decoder.DiscardBefore(targetUs);
        int queued = 0;
        while (queued == 0) ASSERT_GE(queued = DecodeOnePacket(d), 0) << targetUs;
        std::vector<uint8_t> first(queued);
        std::atomic<double> clock{-1.0};
        ASSERT_EQ(ReadPcmInto(d.decoder, first.data(), queued, &clock), 0);
        EXPECT_NEAR(clock.load(), targetUs / 1e6, 1.0 / 8000) << targetUs;
        const size_t from = static_cast<size_t>(targetUs * 8000 / 1000000) * 2;
        std::vector<uint8_t> pcm = first;
        const std::vector<uint8_t> rest = DecodeAll(d.decoder, d.media);
        pcm.insert(pcm.end(), rest.begin(), rest.end());
        ASSERT_EQ(pcm.size(), wav.size() - from) << targetUs;
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + from)) << targetUs;
    }
}

// The first sound heard stands where it is on the stream's clock, counted
// from the stream's start: at 0 where the container's clock starts far from
// 0 (a transport stream's) or where the priming cut is a whole frame (AAC in
// MP4); an Opus stream starts with its pre-skip, 312 samples (6.5 ms at
// 48 kHz) that are never heard, part of the first frame.
struct FirstSoundCase {
    const char* file;
    double at;  // seconds
};

class FirstSound : public testing::TestWithParam<FirstSoundCase> {};

TEST_P(FirstSound, StandsWhereItIsHeardOnTheStreamsClock) {
    OpenedDecoder d(GetParam().file);
    ASSERT_TRUE(d.media.ok());
    int queued = 0;
    while (queued == 0) ASSERT_GE(queued = DecodeOnePacket(d), 0);
    std::vector<uint8_t> out(queued);
    std::atomic<double> clock{-1.0};
    ASSERT_EQ(ReadPcmInto(d.decoder, out.data(), queued, &clock), 0);
    // Matroska keeps times in whole milliseconds.
    EXPECT_NEAR(clock.load(), GetParam().at, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Streams, FirstSound,
                         testing::Values(FirstSoundCase{"audio_tone_mp2.ts", 0.0},
                                         FirstSoundCase{"audio_tone_1k.m4a", 0.0},
                                         FirstSoundCase{"audio_tone_1k_opus.mkv", 312.0 / 48000}),
                         [](const testing::TestParamInfo<FirstSoundCase>& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
