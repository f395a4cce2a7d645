#include "demux/format_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_source.h"
#include "support/test_media.h"

namespace {

constexpr size_t kProbeSize = 65536;

// The first 64 KiB of a medium (or all of a shorter one), with room for the
// probe's padding behind them.
std::vector<uint8_t> ProbeBytes(const std::string& name, int* size) {
    std::vector<uint8_t> bytes = MemorySource(MediaPath(name)).Bytes();
    *size = static_cast<int>(std::min(bytes.size(), kProbeSize));
    bytes.resize(static_cast<size_t>(*size) + AVPROBE_PADDING_SIZE);
    return bytes;
}

// What one probe of all the bytes picks: the answer the prefix must not
// change.
const AVInputFormat* WholeBufferFormat(std::vector<uint8_t> bytes, int size) {
    std::memset(bytes.data() + size, 0, AVPROBE_PADDING_SIZE);
    AVProbeData probe = {};
    probe.filename = "";
    probe.buf = bytes.data();
    probe.buf_size = size;
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    return format ? format : av_probe_input_format(&probe, 0);
}

class FormatProbeTest : public testing::TestWithParam<const char*> {};

// Containers claimed with certainty at their start (MP4, Matroska, AVI,
// FLV, Ogg, FLAC, GIF, a transport stream), and formats told only from
// more data with less certainty (MP3, a program stream, raw H.264, WAV,
// PNG), which the whole buffer decides.
TEST_P(FormatProbeTest, PicksWhatTheWholeBufferPicks) {
    int size = 0;
    std::vector<uint8_t> bytes = ProbeBytes(GetParam(), &size);
    ASSERT_GT(size, 0);
    const AVInputFormat* expected = WholeBufferFormat(bytes, size);
    ASSERT_NE(expected, nullptr);
    const AVInputFormat* got = ProbeFormat(bytes.data(), size);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->name, expected->name);
}

INSTANTIATE_TEST_SUITE_P(Media, FormatProbeTest,
                         testing::Values("h264_aac_640x480_3s.mp4", "aspect_1_2.mkv", "mjpeg_320x240_1s.avi",
                                         "rel_flv1_adpcm.flv", "audio_tone_1k.ogg", "audio_51_48k.flac",
                                         "rel_gif_anim.gif", "audio_tone_mp2.ts", "mpeg2_352x288_1s.ts",
                                         "audio_mono_then_stereo.mp3", "player_cover_3s.mp3", "aspect_16_9.mpg",
                                         "mpeg2_frame_numbers_gop12.mpg", "engine_end_raw_h264_2s.h264",
                                         "audio_exact_s16.wav", "picture_320x240.png"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Bytes no demuxer knows give no format, and the padding behind them is
// zeroed whatever it held.
TEST(FormatProbeTest, TextIsNoFormatAndPaddingIsCleared) {
    std::vector<uint8_t> bytes(kProbeSize + AVPROBE_PADDING_SIZE, 0xA5);
    const std::string text = "neither audio nor video, only a line of text\n";
    for (size_t at = 0; at + text.size() <= kProbeSize; at += text.size())
        std::memcpy(bytes.data() + at, text.data(), text.size());
    EXPECT_EQ(ProbeFormat(bytes.data(), static_cast<int>(kProbeSize)), nullptr);
    for (int i = 0; i < AVPROBE_PADDING_SIZE; ++i) EXPECT_EQ(bytes[kProbeSize + i], 0) << i;
}

}  // namespace
