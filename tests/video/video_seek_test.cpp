// After a seek to the key frame before a target, the decoder keeps only what
// lies at or after the target, so the first picture is the target's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "decode/video_decoder.h"
#include "video/video_test_support.h"

namespace {

constexpr int kRate = 25;
// The clips' last frame, at 11.96 s.
constexpr int kLastFrame = 299;

// The frame number the picture shows: bit b is white in the column from 8b.
int FrameNumber(const AVFrame* picture) {
    const uint8_t* row = picture->data[0] + 24 * picture->linesize[0];
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const uint8_t* pixel = row + (8 * bit + 4) * 3;
        if (pixel[1] > 128) number |= 1 << bit;
    }
    return number;
}

struct SeekCase {
    const char* name;
    const char* file;
    int64_t targetUs;  // from the stream's start
    int firstFrame;  // the number the first picture after the seek shows
    // How far its time may be from the frame's own.
    double timeSlack = 1e-6;
    friend void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }
};

class VideoSeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(VideoSeekTest, FirstPictureIsTheTargetsOwn) {
    const SeekCase& c = GetParam();
    OpenMedia media(c.file);
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    ASSERT_EQ(decoder.GetStreamIndex(), media.videoIndex);
    DecodeUntil(media, decoder, 3);
    ASSERT_EQ(FrameNumber(RenderInto(decoder, nullptr, false)), 0);

    // As the engine seeks: flush, discard before the target, seek back, on
    // the container's time line.
    const int64_t target = c.targetUs + std::llround(decoder.StartOffset() * 1e6);
    decoder.Flush(false);
    decoder.DiscardBefore(target);
    ASSERT_GE(media.demux.Seek(target), 0);
    DecodeUntil(media, decoder, 2);
    ASSERT_EQ(decoder.QueuedFrames(), c.firstFrame == kLastFrame ? 1 : 2);
    std::atomic<double> clock{-1.0};
    const AVFrame* picture = RenderInto(decoder, &clock, false);
    // Eight bits of frame number: 299 shows as 43.
    EXPECT_EQ(FrameNumber(picture), c.firstFrame % 256);
    EXPECT_NEAR(clock.load(), c.firstFrame / static_cast<double>(kRate), c.timeSlack);
    if (c.firstFrame != kLastFrame) {
        EXPECT_GT(clock.load() + 1.0 / kRate, c.targetUs / 1e6);
    }
    // The pictures go on from there, none skipped.
    if (c.firstFrame != kLastFrame) {
        EXPECT_EQ(FrameNumber(RenderInto(decoder, nullptr, false)), c.firstFrame + 1);
    }
}

// A flush ends the discarding: the next pictures are kept whatever their time.
TEST(VideoSeekTest, FlushEndsTheDiscarding) {
    OpenMedia media("h264_frame_numbers_gop10s.mp4");
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    decoder.DiscardBefore(7000000);
    decoder.Flush(false);
    DecodeUntil(media, decoder, 1);
    EXPECT_EQ(FrameNumber(RenderInto(decoder, nullptr, false)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, VideoSeekTest,
    testing::Values(SeekCase{"long_gop_7s", "h264_frame_numbers_gop10s.mp4", 7000000, 7 * kRate},
                    // Between two frames: the one standing at the target.
                    SeekCase{"long_gop_between_frames", "h264_frame_numbers_gop10s.mp4", 7530000, 188},
                    SeekCase{"long_gop_start", "h264_frame_numbers_gop10s.mp4", 0, 0},
                    // Past the last frame, which stands there still.
                    SeekCase{"past_the_last_frame", "h264_frame_numbers_gop10s.mp4", 13000000, kLastFrame},
                    SeekCase{"key_frame_every_second", "h264_frame_numbers_gop1s.mp4", 7000000, 7 * kRate},
                    SeekCase{"key_frame_every_second_mid", "h264_frame_numbers_gop1s.mp4", 7500000, 187},
                    // No index: libavformat lands on whatever picture is near
                    // the target, not on the key frame before it.
                    SeekCase{"transport_stream", "h264_frame_numbers_gop10s.ts", 7000000, 7 * kRate},
                    SeekCase{"transport_stream_between_frames", "h264_frame_numbers_gop10s.ts", 7530000, 188},
                    // Key frames at 7.68 s and 8.16 s. libavformat lands after
                    // the first, where the decoder waits for the second. Most
                    // pictures have no time of their own in the packet.
                    SeekCase{"program_stream", "mpeg2_frame_numbers_gop12.mpg", 8070000, 201}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

}  // namespace
