#include "demux/media_demux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/test_media.h"
#include "support/wav_header.h"

namespace {

class CountingOwner : public MediaDemuxOwner {
public:
    void OnDemuxEndOfStream() override { ++endOfStreamCalls; }
    int endOfStreamCalls = 0;
};

// A mono 8-bit PCM WAV of silence; its stated duration is samples / rate.
std::vector<uint8_t> SilentWav(uint32_t sampleRate, uint32_t samples) {
    std::vector<uint8_t> wav = WavHeader(1, sampleRate, 8, samples);
    wav.resize(wav.size() + samples, 0x80);
    return wav;
}

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> FirstBytes(const std::string& mediaName, size_t count) {
    std::vector<uint8_t> bytes = MemorySource(MediaPath(mediaName)).Bytes();
    bytes.resize(std::min(bytes.size(), count));
    return bytes;
}

int CountPackets(MediaDemux& demux) {
    int packets = 0;
    while (demux.ReadPacket()) ++packets;
    return packets;
}

TEST(MediaDemuxTest, IdleDemuxHasNothingToGive) {
    MediaDemux demux(nullptr);
    EXPECT_EQ(demux.GetStreamCount(), 0);
    EXPECT_EQ(demux.GetStream(0), nullptr);
    EXPECT_EQ(demux.GetDuration(), 0.0);
    EXPECT_EQ(demux.Seek(0), -1);
    EXPECT_EQ(demux.ReadPacket(), nullptr);
}

struct RejectCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
    friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class MediaDemuxRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(MediaDemuxRejectTest, ReportsTheStepThatFailed) {
    MemorySource source(GetParam().bytes);
    MediaDemux demux(nullptr);
    EXPECT_EQ(demux.SetMediaSource(&source), GetParam().expected);
    EXPECT_EQ(demux.GetStreamCount(), 0);
    EXPECT_EQ(demux.ReadPacket(), nullptr);
    EXPECT_FALSE(source.Released());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MediaDemuxRejectTest,
    testing::Values(RejectCase{"empty", {}, -4},
                    RejectCase{"plain_text", TextBytes(std::string(3000, 'z') + " nothing a demuxer knows"), -2},
                    // Recognised as MP4, but the stream table is cut off.
                    RejectCase{"truncated_mp4", FirstBytes("h264_320x240_1s.mp4", 40), -3}),
    [](const testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

class FailingReadSource : public MemorySource {
public:
    FailingReadSource() : MemorySource(std::vector<uint8_t>(100, 0)) {}
    int Read(void*, int) override { return -1; }
};

TEST(MediaDemuxTest, FailingFirstReadGivesMinusFour) {
    FailingReadSource source;
    MediaDemux demux(nullptr);
    EXPECT_EQ(demux.SetMediaSource(&source), -4);
}

TEST(MediaDemuxTest, NullSourceAfterAnOpenInputClosesIt) {
    MemorySource source(MediaPath("h264_320x240_1s.mp4"));
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    ASSERT_EQ(demux.GetStreamCount(), 1);
    EXPECT_EQ(demux.SetMediaSource(nullptr), -1);
    EXPECT_EQ(demux.GetStreamCount(), 0);
    EXPECT_EQ(demux.ReadPacket(), nullptr);
    EXPECT_FALSE(source.Released());
}

struct ContainerCase {
    const char* file;
    AVCodecID firstCodec;
    AVMediaType firstType;
    int streams;
    friend void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.file; }
};

class MediaDemuxContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(MediaDemuxContainerTest, OpensReadsToTheEndAndStaysThere) {
    MemorySource source(MediaPath(GetParam().file));
    ASSERT_FALSE(source.Bytes().empty());
    CountingOwner owner;
    MediaDemux demux(&owner);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    ASSERT_EQ(demux.GetStreamCount(), GetParam().streams);
    AVStream* first = demux.GetStream(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->codecpar->codec_id, GetParam().firstCodec);
    EXPECT_EQ(first->codecpar->codec_type, GetParam().firstType);

    EXPECT_GT(CountPackets(demux), 0);
    EXPECT_EQ(owner.endOfStreamCalls, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(demux.ReadPacket(), nullptr);
    EXPECT_EQ(owner.endOfStreamCalls, 4);
    EXPECT_FALSE(source.Released());
}

INSTANTIATE_TEST_SUITE_P(
    Media, MediaDemuxContainerTest,
    testing::Values(ContainerCase{"h264_aac_640x480_3s.mp4", AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, 2},
                    ContainerCase{"vp9_320x240_1s.mkv", AV_CODEC_ID_VP9, AVMEDIA_TYPE_VIDEO, 1},
                    ContainerCase{"mpeg2_352x288_1s.ts", AV_CODEC_ID_MPEG2VIDEO, AVMEDIA_TYPE_VIDEO, 1},
                    ContainerCase{"mjpeg_320x240_1s.avi", AV_CODEC_ID_MJPEG, AVMEDIA_TYPE_VIDEO, 1},
                    ContainerCase{"picture_320x240.png", AV_CODEC_ID_PNG, AVMEDIA_TYPE_VIDEO, 1},
                    ContainerCase{"tone_440_stereo_3s.wav", AV_CODEC_ID_PCM_S16LE, AVMEDIA_TYPE_AUDIO, 1},
                    ContainerCase{"h264_160x120_short.mp4", AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, 1}),
    [](const testing::TestParamInfo<ContainerCase>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// The probe must look at the bytes the source gave and no further: a source
// shorter than the probe is read whole and still recognised.
TEST(MediaDemuxTest, ShortSourceIsProbedOnItsOwnBytes) {
    MemorySource source(MediaPath("h264_160x120_short.mp4"));
    ASSERT_GT(source.Bytes().size(), 0u);
    ASSERT_LT(source.Bytes().size(), 65536u);
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    EXPECT_EQ(demux.GetStream(0)->codecpar->width, 160);
    EXPECT_GT(CountPackets(demux), 0);
}

// A host's source may claim more than it was asked for; only what was asked
// for can be in the buffer, at the probe and at every later read.
TEST(MediaDemuxTest, ReadClaimingMoreThanAskedCountsOnlyWhatWasAsked) {
    MemorySource honest(MediaPath("h264_aac_640x480_3s.mp4"));
    MediaDemux reference(nullptr);
    ASSERT_EQ(reference.SetMediaSource(&honest), 0);
    const int packets = CountPackets(reference);

    for (int extra : {1, 4 << 20}) {
        MemorySource inner(MediaPath("h264_aac_640x480_3s.mp4"));
        SourceFaults faults;
        faults.overReport = extra;
        FaultSource source(inner, faults);
        MediaDemux demux(nullptr);
        ASSERT_EQ(demux.SetMediaSource(&source), 0) << extra;
        EXPECT_EQ(CountPackets(demux), packets) << extra;
    }
}

// Fills the whole request with the file's bytes but, the first time, reports
// only `reported` of them, as a source may that scratches beyond its count;
// when that was fewer than it gave, it ends there.
class UnderReportingSource : public MemorySource {
public:
    UnderReportingSource(const std::string& path, int reported) : MemorySource(path), m_reported(reported) {}
    int Read(void* buffer, int size) override {
        if (m_ended) return 0;
        const int n = MemorySource::Read(buffer, size);
        if (!m_first.exchange(false) || n <= m_reported) return n;
        m_ended = true;
        return m_reported;
    }

private:
    const int m_reported;
    std::atomic<bool> m_first{true};
    std::atomic<bool> m_ended{false};
};

// The probe goes by the bytes the source says it delivered, not by what else
// the buffer holds: 100 bytes are too few to tell an MPEG-TS (which needs
// whole 188-byte packets), though the bytes behind them would tell it.
TEST(MediaDemuxTest, ProbeLooksOnlyAtTheBytesReported) {
    UnderReportingSource whole(MediaPath("audio_tone_mp2.ts"), 1 << 30);
    MediaDemux demux(nullptr);
    EXPECT_EQ(demux.SetMediaSource(&whole), 0);
    UnderReportingSource cut(MediaPath("audio_tone_mp2.ts"), 100);
    EXPECT_EQ(demux.SetMediaSource(&cut), -2);
}

TEST(MediaDemuxTest, StreamIndexOutsideTheTableGivesNull) {
    MemorySource source(MediaPath("h264_aac_640x480_3s.mp4"));
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    const int count = demux.GetStreamCount();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(demux.GetStream(-1), nullptr);
    EXPECT_EQ(demux.GetStream(count), nullptr);
    EXPECT_NE(demux.GetStream(count - 1), nullptr);
}

struct DurationCase {
    const char* name;
    std::vector<uint8_t> bytes;
    double duration;
    bool seeks;
    friend void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }
};

class MediaDemuxDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(MediaDemuxDurationTest, DurationAndSeekRefusal) {
    MemorySource source(GetParam().bytes);
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    EXPECT_DOUBLE_EQ(demux.GetDuration(), GetParam().duration);
    const int seek = demux.Seek(0);
    if (GetParam().seeks) {
        EXPECT_GE(seek, 0);
        EXPECT_NE(demux.ReadPacket(), nullptr);
    } else {
        EXPECT_EQ(seek, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, MediaDemuxDurationTest,
    testing::Values(DurationCase{"stated_90_5_s", SilentWav(1000, 90500), 90.5, true},
                    DurationCase{"exactly_100000_us", SilentWav(1000000, 100000), 0.1, false},
                    DurationCase{"one_us_longer", SilentWav(1000000, 100001), 0.100001, true},
                    DurationCase{"none_stated", MemorySource(MediaPath("h264_160x120_raw.h264")).Bytes(), 0.0, false}),
    [](const testing::TestParamInfo<DurationCase>& info) { return std::string(info.param.name); });

TEST(MediaDemuxTest, SecondSourceReplacesTheFirstWithoutReleasingIt) {
    MemorySource first(MediaPath("h264_aac_640x480_3s.mp4"));
    MemorySource second(MediaPath("vp9_320x240_1s.mkv"));
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&first), 0);
    ASSERT_NE(demux.ReadPacket(), nullptr);
    ASSERT_EQ(demux.SetMediaSource(&second), 0);
    const int firstReads = first.ReadCalls();
    const int firstSeeks = first.SeekCalls();

    EXPECT_EQ(demux.GetStreamCount(), 1);
    EXPECT_EQ(demux.GetStream(0)->codecpar->codec_id, AV_CODEC_ID_VP9);
    EXPECT_GT(CountPackets(demux), 0);
    EXPECT_FALSE(first.Released());
    EXPECT_FALSE(second.Released());
    EXPECT_EQ(first.ReadCalls(), firstReads);
    EXPECT_EQ(first.SeekCalls(), firstSeeks);
}

TEST(MediaDemuxTest, SizeQueryIsAnsweredBySizeNotBySeek) {
    MemorySource source(MediaPath("h264_aac_640x480_3s.mp4"));
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    ASSERT_GE(demux.Seek(1000000), 0);
    ASSERT_NE(demux.ReadPacket(), nullptr);
    EXPECT_GT(source.GetSizeCalls(), 0);
    EXPECT_GT(source.SeekCalls(), 0);
    EXPECT_EQ(source.BadWhenceSeeks(), 0);
}

TEST(MediaDemuxTest, SeekLandsOnAKeyPointAtOrBefore) {
    MemorySource source(MediaPath("h264_aac_640x480_3s.mp4"));
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    ASSERT_GE(demux.Seek(1500000), 0);
    // Key frames every second: the first video packet is the one at 1 s.
    AVPacket* packet = nullptr;
    while ((packet = demux.ReadPacket()) && packet->stream_index != 0) {
    }
    ASSERT_NE(packet, nullptr);
    const AVStream* video = demux.GetStream(0);
    EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY);
    EXPECT_NEAR(packet->pts * av_q2d(video->time_base), 1.0, 0.05);
}

// A mono IMA ADPCM WAV of blocks of silence whose header states a byte rate
// its blocks do not have (a guess, as FFmpeg's encoder writes).
constexpr uint32_t kAdpcmRate = 8000;
constexpr uint16_t kAdpcmBlock = 256;
constexpr int kAdpcmSamplesPerBlock = (kAdpcmBlock - 4) * 2 + 1;
constexpr size_t kAdpcmDataAt = 48;

std::vector<uint8_t> AdpcmWav(uint32_t statedBytesPerSecond, int blocks) {
    const uint32_t dataBytes = static_cast<uint32_t>(blocks) * kAdpcmBlock;
    std::vector<uint8_t> wav(kAdpcmDataAt + dataBytes, 0);
    auto put = [&wav](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(&wav[0], "RIFF", 4);
    put(4, static_cast<uint32_t>(wav.size() - 8), 4);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put(16, 20, 4);
    put(20, 0x11, 2);  // IMA ADPCM
    put(22, 1, 2);
    put(24, kAdpcmRate, 4);
    put(28, statedBytesPerSecond, 4);
    put(32, kAdpcmBlock, 2);
    put(34, 4, 2);
    put(36, 2, 2);
    put(38, kAdpcmSamplesPerBlock, 2);
    std::memcpy(&wav[40], "data", 4);
    put(44, dataBytes, 4);
    return wav;
}

// A seek lands on the block that holds the target and tells that block's
// time, whatever byte rate the header states.
TEST(MediaDemuxTest, CodedWavSeeksByTheRateOfItsBlocks) {
    const double trueBytesPerSecond = double(kAdpcmBlock) * kAdpcmRate / kAdpcmSamplesPerBlock;
    for (uint32_t stated : {1000u, static_cast<uint32_t>(trueBytesPerSecond), 64000u}) {
        MemorySource source(AdpcmWav(stated, 64));
        MediaDemux demux(nullptr);
        ASSERT_EQ(demux.SetMediaSource(&source), 0) << stated;
        ASSERT_GE(demux.Seek(1000000), 0) << stated;
        const AVPacket* packet = demux.ReadPacket();
        ASSERT_NE(packet, nullptr) << stated;
        const int64_t block = (packet->pos - static_cast<int64_t>(kAdpcmDataAt)) / kAdpcmBlock;
        EXPECT_EQ(block, kAdpcmRate / kAdpcmSamplesPerBlock) << stated;
        const double blockStart = double(block) * kAdpcmSamplesPerBlock / kAdpcmRate;
        EXPECT_NEAR(packet->pts * av_q2d(demux.GetStream(0)->time_base), blockStart, 0.001) << stated;
    }
}

// The Ogg CRC: polynomial 0x04c11db7, not reflected, over the page with its
// CRC field zero.
uint32_t OggCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The Ogg file again with every page moved to another serial: a link of its
// own when it follows the file.
std::vector<uint8_t> OggAsAnotherStream(std::vector<uint8_t> ogg) {
    for (size_t at = 0; at + 27 <= ogg.size();) {
        uint8_t* page = &ogg[at];
        size_t length = 27 + page[26];
        for (int i = 0; i < page[26]; ++i) length += page[27 + i];
        page[14] ^= 0x5a;
        std::memset(page + 22, 0, 4);
        const uint32_t crc = OggCrc(page, length);
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += length;
    }
    return ogg;
}

struct PacketSpan {
    int count = 0;
    int64_t firstPos = -1, lastPos = -1;
};

PacketSpan ReadAll(MediaDemux& demux) {
    PacketSpan span;
    while (const AVPacket* packet = demux.ReadPacket()) {
        if (span.count++ == 0) span.firstPos = packet->pos;
        span.lastPos = packet->pos;
    }
    return span;
}

struct OggSeekCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool fromTheStart;  // a seek reads it again from its start
    friend void PrintTo(const OggSeekCase& c, std::ostream* os) { *os << c.name; }
};

class OggSeek : public testing::TestWithParam<OggSeekCase> {};

// A seek in an Ogg of several links keeps every link: it reads again from the
// start, for the decoders to drop what lies before the target. An Ogg of one
// link is seeked by libavformat, also with several streams at once, whose
// last page belongs to another stream than its first.
TEST_P(OggSeek, KeepsEveryLink) {
    MemorySource source(GetParam().bytes);
    MediaDemux demux(nullptr);
    ASSERT_EQ(demux.SetMediaSource(&source), 0);
    const PacketSpan whole = ReadAll(demux);
    ASSERT_GT(whole.count, 0);
    ASSERT_GE(demux.Seek(500000), 0);
    const PacketSpan after = ReadAll(demux);
    EXPECT_EQ(after.lastPos, whole.lastPos) << "the end is read";
    if (GetParam().fromTheStart) {
        EXPECT_EQ(after.count, whole.count);
        EXPECT_EQ(after.firstPos, whole.firstPos);
    } else {
        EXPECT_LT(after.count, whole.count);
    }
}

std::vector<uint8_t> Chained(const std::string& name) {
    std::vector<uint8_t> bytes = MemorySource(MediaPath(name)).Bytes();
    const std::vector<uint8_t> second = OggAsAnotherStream(bytes);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OggSeek,
    testing::Values(OggSeekCase{"two_streams", MemorySource(MediaPath("rel_theora_opus.ogg")).Bytes(), false},
                    OggSeekCase{"two_links", Chained("audio_tone_1k.ogg"), true}),
    [](const testing::TestParamInfo<OggSeekCase>& info) { return std::string(info.param.name); });

}  // namespace
