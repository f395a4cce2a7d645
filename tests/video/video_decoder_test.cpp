/*
 * Runs VideoDecoder over generated media and checks what it queues, how it times frames and which
 * pixels it gives. The usual path is to open a file with OpenMedia, hand its video stream to Open,
 * fill the queue with DecodeUntil, then take pictures out with RenderNext or RenderInto and look
 * at the header, the last frame and the queue. Where a test overrides fields of the stream, it
 * does so before Open, as they decide what the decoder makes of it. The parameterized suites keep
 * their expected values in tables after the tests. One test renders on a second thread while the
 * first opens and resets the decoder.
 */
#include "decode/video_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

#include "video/video_test_support.h"
#include "support/wait.h"

namespace {

// Put into a clock before a render: if the clock still holds it afterwards, the call stored no
// time. A preset of 0 could be mistaken for the time of a first frame.
constexpr double kNoClock = -100.0;

// GoogleTest takes only letters, digits and underscores in a parameter's name, so other characters
// become underscores: picture_320x240.png gives picture_320x240_png. Names must also be unique
// within a suite, so two files may not differ in such characters alone.
std::string ParamName(std::string name) {
    for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast.
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// A count of 0 gives true, so a check for zeros says something only when the size passed is not 0.
bool AllZero(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i]) return false;
    }
    return true;
}

// Waits, generously bounded, for another thread to make cond true.
bool WaitFor(const std::function<bool()>& cond) { return WaitUntil(cond, std::chrono::seconds(10)); }

// Without a stream, the calls that need a codec answer -1, while the queries still give usable
// values: an interval of 33333 microseconds, about 30 frames a second, and a filled-in header of
// width 0.
TEST(VideoDecoderTest, WithoutAStreamNothingWorks) {
    VideoDecoder decoder;
    AVPacket* packet = av_packet_alloc();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(decoder.Open(nullptr), 0.0);
    EXPECT_EQ(decoder.GetStreamIndex(), -1);
    EXPECT_EQ(decoder.SendPacket(packet), -1);
    EXPECT_EQ(decoder.Drain(), -1);
    EXPECT_EQ(decoder.ReceiveFrame(), -1);
    EXPECT_DOUBLE_EQ(decoder.GetFrameInterval(), 33333.0);
    EXPECT_TRUE(decoder.HasRoom());
    const BITMAPINFOHEADER* header = decoder.GetHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_EQ(header->biWidth, 0);
    av_packet_free(&packet);
}

// A file, the size of its picture and the number of pictures it must give. GoogleTest finds
// PrintTo by its argument type and prints the file name in messages instead of the struct's bytes.
struct ContainerCase {
    const char* file;
    int width;
    int height;
    int frames;
    friend void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.file; }
};

class VideoDecoderContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(VideoDecoderContainerTest, DecodesEveryFrameAndConvertsThem) {
    const ContainerCase& c = GetParam();
    OpenMedia media(c.file);
    ASSERT_EQ(media.result, 0);
    ASSERT_GE(media.videoIndex, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    ASSERT_EQ(decoder.GetStreamIndex(), media.videoIndex);
    // Clearing the low four bits rounds the width down to a multiple of 16. The widths in this
    // table, 160, 320 and 352, are such multiples already. The height is not rounded.
    const int outWidth = c.width & ~15;
    EXPECT_EQ(decoder.GetHeader()->biWidth, outWidth);
    EXPECT_EQ(decoder.GetHeader()->biHeight, c.height);

    // The target is far above the number of frames in each file, so it is the end of the file that
    // stops the decoding, and the queue then holds the whole clip.
    DecodeUntil(media, decoder, 1000);
    EXPECT_EQ(decoder.QueuedFrames(), c.frames);
    EXPECT_EQ(decoder.FramesSinceFlush(), c.frames);

    const size_t pictureBytes = size_t(outWidth) * c.height * 3;
    for (int i = 0; i < c.frames; ++i) {
        const uint8_t* picture = RenderNext(decoder);
        ASSERT_NE(decoder.LastFrame(), nullptr);
        ASSERT_FALSE(AllZero(picture, pictureBytes)) << "frame " << i;
        // One more byte a pixel lies behind the picture and must stay zero: at 320 x 240, 230400
        // bytes of picture are followed by 76800 zeros. A conversion that wrote past its rows
        // would show here.
        ASSERT_TRUE(AllZero(picture + pictureBytes, pictureBytes / 3)) << "frame " << i;
    }
    EXPECT_EQ(decoder.QueuedFrames(), 0);
    // This counts the frames decoded, not those still waiting, so taking all of them out leaves it
    // unchanged.
    EXPECT_EQ(decoder.FramesSinceFlush(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Media, VideoDecoderContainerTest,
                         testing::Values(ContainerCase{"h264_320x240_1s.mp4", 320, 240, 25},
                                         ContainerCase{"vp9_320x240_1s.mkv", 320, 240, 25},
                                         ContainerCase{"mpeg2_352x288_1s.ts", 352, 288, 25},
                                         ContainerCase{"mjpeg_320x240_1s.avi", 320, 240, 25},
                                         ContainerCase{"picture_320x240.png", 320, 240, 1},
                                         ContainerCase{"h264_160x120_short.mp4", 160, 120, 10}),
                         [](const testing::TestParamInfo<ContainerCase>& info) { return ParamName(info.param.file); });

TEST(VideoDecoderTest, AudioStreamIsNotVideo) {
    OpenMedia media("tone_440_stereo_3s.wav");
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    EXPECT_EQ(decoder.Open(media.demux.GetStream(0)), 0.0);
    // The 0.0 from Open is not enough to tell a refusal, since a picture without a duration gives
    // it too. The index of -1 decides.
    EXPECT_EQ(decoder.GetStreamIndex(), -1);
}

struct WidthCase {
    int width;
    int height;
    int expectedWidth;
    friend void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
};

class VideoDecoderWidthTest : public testing::TestWithParam<WidthCase> {};

// The size is set with a frame already queued, so that frame must come out at the new size.
// Clearing the low four bits turns 854 into 848 and 31 into 16; 8 and 1 would become 0 and are
// raised to 16.
TEST_P(VideoDecoderWidthTest, WidthIsRoundedDownToSixteenButNotBelowIt) {
    const WidthCase& c = GetParam();
    OpenMedia media("h264_320x240_1s.mp4");
    VideoDecoder decoder;
    decoder.Open(media.Video());
    DecodeUntil(media, decoder, 1);
    decoder.SetOutputSize(c.width, c.height);

    const BITMAPINFOHEADER* header = decoder.GetHeader();
    EXPECT_EQ(header->biWidth, c.expectedWidth);
    EXPECT_EQ(header->biHeight, c.height);
    // Rows of a 24-bit bitmap are padded to a multiple of four bytes. A width in steps of 16
    // pixels gives rows in steps of 48 bytes, so no padding enters this size.
    EXPECT_EQ(header->biSizeImage, uint32_t(c.expectedWidth * c.height * 3));
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biCompression, BI_RGB);
    EXPECT_EQ(decoder.OutputWidth(), c.expectedWidth);
    EXPECT_EQ(decoder.OutputHeight(), c.height);

    const uint8_t* picture = RenderNext(decoder);
    ASSERT_NE(decoder.LastFrame(), nullptr);
    const size_t pictureBytes = header->biSizeImage;
    EXPECT_FALSE(AllZero(picture, pictureBytes));
    // The buffer holds four bytes a pixel; the last quarter stays zero.
    EXPECT_TRUE(AllZero(picture + pictureBytes, pictureBytes / 3));
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoDecoderWidthTest,
                         testing::Values(WidthCase{100, 75, 96}, WidthCase{854, 480, 848}, WidthCase{320, 240, 320},
                                         WidthCase{640, 360, 640}, WidthCase{16, 12, 16}, WidthCase{31, 20, 16},
                                         WidthCase{8, 64, 16}, WidthCase{1, 10, 16}),
                         [](const testing::TestParamInfo<WidthCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The bounds in the table fit a whole number of frames a second: four seconds' worth for the room,
// two seconds' worth and one more for the limited queue. At 25 that is 100 and 51. At 29.97, cut
// to 29, it is 116 and 59. At the least rate of 1 it is 4 and 3.
struct RateCase {
    const char* name;
    AVRational rate;
    double interval;
    int roomBound;     // HasRoom is false from this many queued frames on
    int limitedBound;  // the limited queue stops at this many
    friend void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }
};

class VideoDecoderRateTest : public testing::TestWithParam<RateCase> {
protected:
    // 150 small frames; the stream's rate is replaced by the case's.
    void OpenWithRate(OpenMedia& media, VideoDecoder& decoder) {
        ASSERT_EQ(media.result, 0);
        // Replaced before Open, so that the interval and the bounds follow the case's rate and not
        // the file's own.
        media.Video()->r_frame_rate = GetParam().rate;
        decoder.Open(media.Video());
        ASSERT_EQ(decoder.GetStreamIndex(), media.videoIndex);
    }
};

TEST_P(VideoDecoderRateTest, IntervalAndQueueBounds) {
    OpenMedia media("h264_64x48_ntsc_5s.mp4");
    VideoDecoder decoder;
    OpenWithRate(media, decoder);
    // Microseconds a frame: 1001e6 / 30000 is about 33366.67. The half-a-frame case keeps its true
    // 2e6 here, though its queue is bounded as if the rate were 1.
    EXPECT_NEAR(decoder.GetFrameInterval(), GetParam().interval, 1e-6);

    // The target counts the frames in the queue, not further ones, so the second call adds a
    // single frame, for example from 99 to 100. The asserts on the count pin that step: without
    // them HasRoom could be asked at the wrong length. The clip's 150 frames are enough for the
    // largest bound, 116.
    DecodeUntil(media, decoder, GetParam().roomBound - 1);
    ASSERT_EQ(decoder.QueuedFrames(), GetParam().roomBound - 1);
    EXPECT_TRUE(decoder.HasRoom());
    DecodeUntil(media, decoder, GetParam().roomBound);
    ASSERT_EQ(decoder.QueuedFrames(), GetParam().roomBound);
    EXPECT_FALSE(decoder.HasRoom());
}

TEST_P(VideoDecoderRateTest, LimitedQueueStops) {
    OpenMedia media("h264_64x48_ntsc_5s.mp4");
    VideoDecoder decoder;
    OpenWithRate(media, decoder);
    decoder.SetLimitQueue(true);

    // Stays -1 if the file ends before the queue refuses a frame, and no case expects that value.
    int refusedAt = -1;
    while (AVPacket* packet = media.demux.ReadPacket()) {
        if (packet->stream_index != media.videoIndex) continue;
        decoder.SendPacket(packet);
        // Packets are sent here without asking HasRoom, so only the limit can stop the queue. An
        // answer of 0 counts as a refusal only once pictures are queued, because a codec may need
        // several packets before it gives its first picture.
        if (decoder.ReceiveFrame() == 0 && decoder.QueuedFrames() > 0) {
            refusedAt = decoder.QueuedFrames();
            break;
        }
    }
    EXPECT_EQ(refusedAt, GetParam().limitedBound);
}

// Read the way the engine reads: a packet only while the queue has room and
// no packet waits in the decoder; pictures are taken out more slowly than
// packets come, so the limited queue fills and the codec refuses packets for
// a while. Every packet still becomes a picture.
TEST_P(VideoDecoderRateTest, LimitedQueueLosesNoPacket) {
    OpenMedia media("h264_64x48_ntsc_5s.mp4");
    VideoDecoder decoder;
    OpenWithRate(media, decoder);
    decoder.SetLimitQueue(true);

    int packets = 0;
    int pictures = 0;
    bool held = false;
    bool ended = false;
    for (int turn = 0; !ended; ++turn) {
        // Turns a standstill, with a packet held and nothing moving it on, into a failure instead
        // of an endless loop. At one picture every third turn, 150 pictures need about 450 turns,
        // far below this bound.
        ASSERT_LT(turn, 100000) << "reading stalled";
        // Called first in each turn. While a packet is held no other is sent, so the held one can
        // get on only through this call and the room that rendering makes.
        decoder.ReceiveFrame();
        held = held || decoder.HoldsPacket();
        if (!decoder.HoldsPacket() && decoder.HasRoom()) {
            AVPacket* packet = media.demux.ReadPacket();
            if (!packet) {
                ended = true;
            } else if (packet->stream_index == media.videoIndex) {
                // A packet that the codec will not take yet must answer 0 as well: the decoder
                // keeps it, and HoldsPacket tells of it on the next turn. Sending another one
                // before then would break the rule this loop follows.
                ASSERT_EQ(decoder.SendPacket(packet), 0);
                ++packets;
            }
        }
        // At most one picture leaves in three turns, while a packet may come in on each of them.
        // This difference is what fills the queue.
        if (turn % 3 == 0 && decoder.QueuedFrames() > 0) {
            RenderNext(decoder);
            ++pictures;
        }
    }
    // The loop above reads the end of the file only on a turn when no packet is held, so every
    // packet has reached the codec before it is drained.
    decoder.Drain();
    // A fixed number of turns, not a stop at the first empty queue, since a turn may leave the
    // queue empty while frames are still to come out of the codec. 1000 is well above the 150 that
    // the clip can give.
    for (int rest = 0; rest < 1000; ++rest) {
        decoder.ReceiveFrame();
        if (decoder.QueuedFrames() == 0) continue;
        RenderNext(decoder);
        ++pictures;
    }
    EXPECT_TRUE(held) << "the codec never refused a packet, so nothing was shown";
    EXPECT_EQ(packets, 150);
    EXPECT_EQ(pictures, packets);
}

// Large pictures fill the queue's byte bound long before four seconds.
TEST(VideoDecoderTest, QueueOfLargePicturesIsBoundedByItsBytes) {
    OpenMedia media("h264_1920x1080_2s.mp4");
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    ASSERT_EQ(decoder.GetStreamIndex(), media.videoIndex);
    int frames = 0;
    // The target grows by one frame a round, so the loop ends with the very frame that takes away
    // the room. At 25 frames a second the four-second bound would be 100 frames; ending with fewer
    // shows that the bytes closed the queue.
    while (decoder.HasRoom() && frames < 100) {
        DecodeUntil(media, decoder, ++frames);
        ASSERT_EQ(decoder.QueuedFrames(), frames) << "the clip ran out first";
    }
    EXPECT_LT(frames, 4 * 25);
    // A 4:2:0 frame of 8 bits has a byte of luma for each pixel and half as many bytes of chroma:
    // 2073600 + 1036800 = 3110400.
    const int64_t frameBytes = 1920 * 1080 * 3 / 2;
    EXPECT_GE(decoder.QueuedBytes(), VideoDecoder::kQueueBytes);
    // Room is asked for before a frame is added, so the last one may carry the total past the
    // bound. The slack of two frames also covers buffers that are somewhat larger than the bare
    // pixels.
    EXPECT_LT(decoder.QueuedBytes(), VideoDecoder::kQueueBytes + 2 * frameBytes);
    EXPECT_GE(decoder.QueuedBytes(), frames * frameBytes);

    // Taking pictures out gives the bytes back.
    RenderNext(decoder);
    EXPECT_TRUE(decoder.HasRoom());
    decoder.Flush(false);
    EXPECT_EQ(decoder.QueuedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, VideoDecoderRateTest,
                         testing::Values(RateCase{"pal_25", {25, 1}, 40000.0, 100, 51},
                                         RateCase{"ntsc_29_97", {30000, 1001}, 1001e6 / 30000, 116, 59},
                                         // Below one a second: queued as if one.
                                         RateCase{"half_a_frame_a_second", {1, 2}, 2e6, 4, 3}),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// How the converted frame is timed.
enum class Stamp { Own, Guessed, None };

// The interval grows by half a frame for each repeat_pict: from 40000 microseconds, 1 gives 60000
// and 2 gives 80000. A missing timestamp must not change that, as the last case shows.
struct RepeatCase {
    const char* name;
    int repeatPict;
    Stamp stamp;
    double interval;
    friend void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }
};

class VideoDecoderRepeatTest : public testing::TestWithParam<RepeatCase> {};

TEST_P(VideoDecoderRepeatTest, IntervalAndClockOfTheConvertedFrame) {
    OpenMedia media("h264_320x240_1s.mp4");
    VideoDecoder decoder;
    decoder.Open(media.Video());
    DecodeUntil(media, decoder, 5);
    // Empties the queue again. At 0.04 s a frame, the fifth one stands at 4 x 0.04 = 0.16 s.
    for (int i = 0; i < 5; ++i) RenderNext(decoder);
    AVFrame* fifth = decoder.LastFrame();  // shown at 0.16 s
    ASSERT_NE(fifth, nullptr);
    // LastFrame gives the decoder's own frame and not a copy, so what is written here is what the
    // decoder finds when it shows the frame again. The edits must therefore come before the calls
    // to RenderInto.
    fifth->repeat_pict = GetParam().repeatPict;
    // Without a time of its own, libavcodec's guess serves (a frame of a
    // program stream, where one time serves a packet of several pictures).
    if (GetParam().stamp != Stamp::Own) fifth->pts = AV_NOPTS_VALUE;
    // Clearing pts alone leaves the guess to fall back on; only with both gone has the frame no
    // time at all.
    if (GetParam().stamp == Stamp::None) fifth->best_effort_timestamp = AV_NOPTS_VALUE;

    const size_t pictureBytes = decoder.GetHeader()->biSizeImage;
    // The last argument, true, asks for the last frame again. With false there would be nothing to
    // show, as the queue is empty by now.
    uint8_t* picture = RenderInto(decoder, nullptr, true)->data[0];
    // The frame shown again is the picture already converted: it is not
    // scaled again (a paused engine sends it every ten intervals).
    std::memset(picture, 0, pictureBytes);
    std::atomic<double> clock{kNoClock};
    RenderInto(decoder, &clock, true);
    EXPECT_TRUE(AllZero(picture, pictureBytes));
    // The interval, and the clock checked below, must be right for a repeated frame even though
    // its pixels were not converted again.
    EXPECT_DOUBLE_EQ(decoder.GetFrameInterval(), GetParam().interval);
    if (GetParam().stamp != Stamp::None) {
        EXPECT_NEAR(clock, 0.16, 1e-9);
    } else {
        EXPECT_EQ(clock, kNoClock);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, VideoDecoderRepeatTest,
                         testing::Values(RepeatCase{"plain", 0, Stamp::Own, 40000.0},
                                         RepeatCase{"repeat_1", 1, Stamp::Own, 60000.0},
                                         RepeatCase{"repeat_2", 2, Stamp::Own, 80000.0},
                                         RepeatCase{"guessed_timestamp", 0, Stamp::Guessed, 40000.0},
                                         RepeatCase{"no_timestamp", 0, Stamp::None, 40000.0},
                                         RepeatCase{"no_timestamp_repeat_1", 1, Stamp::None, 60000.0}),
                         [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

struct FilterCase {
    int width;
    int height;
    int filter;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
};

class VideoDecoderFilterTest : public testing::TestWithParam<FilterCase> {};

// The output of scaling frame with the given filter, made apart from the
// decoder with the frame's own colours.
std::vector<uint8_t> ScaledWith(const AVFrame* frame, int width, int height, int filter) {
    const ffmpeg::SwsContextPtr sws = MakeBgrScaler(frame->width, frame->height, AVPixelFormat(frame->format), width,
                                                    height, filter, ColourOf(frame, nullptr));
    if (!sws) return {};
    std::vector<uint8_t> result(size_t(width) * height * 3);
    // sws_scale takes arrays of planes and strides. Packed BGR uses the first entry alone, and the
    // rest are left null and 0.
    uint8_t* planes[4] = {result.data()};
    int strides[4] = {width * 3};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return result;
}

TEST_P(VideoDecoderFilterTest, EnlargingUsesGaussOtherwiseBicubic) {
    const FilterCase& c = GetParam();
    OpenMedia media("h264_aac_640x480_3s.mp4");
    VideoDecoder decoder;
    decoder.Open(media.Video());
    DecodeUntil(media, decoder, 1);
    RenderNext(decoder);
    // Changed after the first render, so that the same frame is shown again at the new size.
    // LastFrame is then the very source of the picture, and ScaledWith can work from it.
    decoder.SetOutputSize(c.width, c.height);
    const uint8_t* picture = RenderInto(decoder, nullptr, true)->data[0];
    const AVFrame* source = decoder.LastFrame();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->width, 640);

    const std::vector<uint8_t> ours(picture, picture + size_t(c.width) * c.height * 3);
    const int other = c.filter == SWS_GAUSS ? SWS_BICUBIC : SWS_GAUSS;
    const std::vector<uint8_t> expected = ScaledWith(source, c.width, c.height, c.filter);
    const std::vector<uint8_t> unexpected = ScaledWith(source, c.width, c.height, other);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ours == expected);
    // The second filter shows that the comparison can tell the two apart. Where both give the same
    // bytes, as they may at 640 x 480 with nothing to scale, the check would fail without reason
    // and is left out.
    if (expected != unexpected) {
        EXPECT_FALSE(ours == unexpected);
    }
}

// 656 is the first step of 16 above the source's 640, the smallest enlargement the decoder can be
// asked for.
INSTANTIATE_TEST_SUITE_P(Sizes, VideoDecoderFilterTest,
                         testing::Values(FilterCase{1280, 960, SWS_GAUSS}, FilterCase{656, 480, SWS_GAUSS},
                                         FilterCase{320, 240, SWS_BICUBIC}, FilterCase{640, 480, SWS_BICUBIC},
                                         // Only the width decides: taller is still bicubic.
                                         FilterCase{640, 960, SWS_BICUBIC}),
                         [](const testing::TestParamInfo<FilterCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// What to write into the stream before it is opened, and what the decoder must make of it. The
// duration counts ticks of the stream's time base, while the result is in seconds.
struct StillCase {
    const char* name;
    const char* file;
    int64_t duration;  // 0 keeps the stream's own
    int64_t frames;    // -1 keeps the stream's own
    bool still;
    double result;
    bool coverPicture = false;
    friend void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }
};

class VideoDecoderStillTest : public testing::TestWithParam<StillCase> {};

TEST_P(VideoDecoderStillTest, StillImageAndDuration) {
    const StillCase& c = GetParam();
    OpenMedia media(c.file);
    ASSERT_EQ(media.result, 0);
    AVStream* stream = media.Video();
    if (c.duration) stream->duration = c.duration;
    if (c.frames != -1) stream->nb_frames = c.frames;
    // Added to the other flags, not put in their place. A cover picture is still even with a count
    // of 0, whereas a clip needs a count of exactly 1.
    if (c.coverPicture) stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    VideoDecoder decoder;
    EXPECT_NEAR(decoder.Open(stream), c.result, 1e-9);
    EXPECT_EQ(decoder.IsStillImage(), c.still);
    // Still or not, and with or without a duration, the stream must be accepted as video.
    EXPECT_EQ(decoder.GetStreamIndex(), media.videoIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, VideoDecoderStillTest,
    testing::Values(StillCase{"picture_without_duration", "picture_320x240.png", 0, -1, false, 0.0},
                    // The picture's time base is 1/25: one tick is 0.04 s.
                    StillCase{"picture_with_duration", "picture_320x240.png", 1, 1, true, 0.04},
                    StillCase{"cover_picture_stating_no_count", "picture_320x240.png", 1, 0, true, 0.04, true},
                    StillCase{"clip", "h264_320x240_1s.mp4", 0, -1, false, 1.0},
                    StillCase{"clip_stating_one_frame", "h264_320x240_1s.mp4", 0, 1, true, 1.0},
                    // A count of 0 is no count: the frames are not known.
                    StillCase{"clip_stating_no_count", "h264_320x240_1s.mp4", 0, 0, false, 1.0},
                    StillCase{"clip_stating_a_negative_count", "h264_320x240_1s.mp4", 0, -5, false, 1.0},
                    StillCase{"transport_stream", "mpeg2_352x288_1s.ts", 0, -1, false, 1.0}),
    [](const testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

// There is no Reset between the two calls, so the second one answers 0.0 and must leave the
// stream, the output size and the codec alone. The first file's H.264 packets decode at the end
// only if the codec was not replaced by one for VP9.
TEST(VideoDecoderTest, SecondOpenChangesNothing) {
    OpenMedia first("h264_320x240_1s.mp4");
    OpenMedia second("vp9_320x240_1s.mkv");
    VideoDecoder decoder;
    EXPECT_DOUBLE_EQ(decoder.Open(first.Video()), 1.0);
    decoder.SetOutputSize(96, 64);
    EXPECT_EQ(decoder.Open(second.Video()), 0.0);
    EXPECT_EQ(decoder.GetStreamIndex(), 0);
    EXPECT_EQ(decoder.GetHeader()->biWidth, 96);
    // Still decoding the first stream.
    DecodeUntil(first, decoder, 2);
    EXPECT_EQ(decoder.QueuedFrames(), 2);
}

// A caller that sets its own size right after the open (a thumbnail) may
// skip the picture at the source size: the size is still known, no picture
// exists until asked for, and the one asked for is the same, byte for byte.
TEST(VideoDecoderTest, OpenWithoutPictureGivesTheSamePictureAtTheSizeAskedFor) {
    OpenMedia usual("h264_320x240_1s.mp4");
    OpenMedia deferred("h264_320x240_1s.mp4");
    VideoDecoder reference;
    VideoDecoder decoder;
    // Has to come before Open, which would otherwise set the output up at the source's size, as it
    // does for the reference.
    decoder.SetPictureOnOpen(false);
    reference.Open(usual.Video());
    decoder.Open(deferred.Video());
    EXPECT_EQ(reference.GetHeader()->biWidth, 320);
    EXPECT_EQ(decoder.GetHeader()->biWidth, 0);
    EXPECT_EQ(decoder.OutputWidth(), 0);
    EXPECT_EQ(decoder.SourceWidth(), 320);
    EXPECT_EQ(decoder.SourceHeight(), 240);

    reference.SetOutputSize(96, 64);
    decoder.SetOutputSize(96, 64);
    DecodeUntil(usual, reference, 1);
    DecodeUntil(deferred, decoder, 1);
    const uint8_t* expected = RenderNext(reference);
    const uint8_t* got = RenderNext(decoder);
    ASSERT_EQ(decoder.GetHeader()->biSizeImage, uint32_t{96 * 64 * 3});
    EXPECT_EQ(std::memcmp(got, expected, 96 * 64 * 3), 0);
    // Two empty buffers would be equal as well; this rules them out.
    EXPECT_FALSE(AllZero(got, 96 * 64 * 3));
}

// A rate of 0/0 is no rate. Open then answers 0.0 and gives no stream index, yet the codec is open
// and the header has its size, so a packet is still accepted.
TEST(VideoDecoderTest, OpenWithoutFrameRateOpensTheCodecButIsNotVideo) {
    OpenMedia media("h264_320x240_1s.mp4");
    media.Video()->r_frame_rate = {0, 0};
    VideoDecoder decoder;
    decoder.SetLimitQueue(true);
    EXPECT_EQ(decoder.Open(media.Video()), 0.0);
    // The limit was switched on before Open, so it is Open that has switched it off.
    EXPECT_FALSE(decoder.LimitsQueue());
    EXPECT_EQ(decoder.GetStreamIndex(), -1);
    EXPECT_EQ(decoder.GetHeader()->biWidth, 320);
    EXPECT_EQ(decoder.GetHeader()->biHeight, 240);
    AVPacket* packet = media.demux.ReadPacket();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(decoder.SendPacket(packet), 0);
}

// The tolerance is the largest difference allowed in a channel. PNG is lossless and needs only a
// little for rounding; the video adds its coding error and gets twice as much.
struct ColourCase {
    const char* file;
    bool formatUnknown;  // the stream's parameters name no pixel format
    int tolerance;
    friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.file << (c.formatUnknown ? " unknown" : ""); }
};

class VideoDecoderColourTest : public testing::TestWithParam<ColourCase> {};

// The picture is red above, blue below; rows come top first, as BGR.
TEST_P(VideoDecoderColourTest, ConvertsToBgrTopRowFirst) {
    const ColourCase& c = GetParam();
    OpenMedia media(c.file);
    ASSERT_EQ(media.result, 0);
    // Only the stream's parameters lose the format. The decoded frames still carry theirs, so the
    // conversion must go by the frame.
    if (c.formatUnknown) media.Video()->codecpar->format = AV_PIX_FMT_NONE;
    VideoDecoder decoder;
    decoder.Open(media.Video());
    DecodeUntil(media, decoder, 1);
    const uint8_t* picture = RenderNext(decoder);
    ASSERT_NE(decoder.LastFrame(), nullptr);
    ASSERT_EQ(decoder.GetHeader()->biWidth, 64);
    ASSERT_EQ(decoder.GetHeader()->biHeight, 64);

    // Rows 28 to 35, the eight around the middle, are left out: the two colours may blend there.
    // Each band gives its colour as blue, green, red, the order of the bytes.
    const struct {
        int firstRow, lastRow;
        uint8_t b, g, r;
    } bands[] = {{0, 27, 0, 0, 255}, {36, 63, 255, 0, 0}};
    for (const auto& band : bands) {
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t* pixel = picture + (y * 64 + x) * 3;
                ASSERT_NEAR(pixel[0], band.b, c.tolerance) << x << "," << y;
                ASSERT_NEAR(pixel[1], band.g, c.tolerance) << x << "," << y;
                ASSERT_NEAR(pixel[2], band.r, c.tolerance) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, VideoDecoderColourTest,
                         testing::Values(ColourCase{"two_colours_64x64.png", false, 3},
                                         ColourCase{"two_colours_64x64.mp4", false, 6},
                                         // Frames in RGB while the scaler was set up for YUV.
                                         ColourCase{"two_colours_64x64.png", true, 3}),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return ParamName(info.param.file) + (info.param.formatUnknown ? "_format_unknown" : "");
                         });

// A decoder with two frames queued, converting at 160 x 120.
struct At160x120 {
    At160x120() {
        decoder.Open(media.Video());
        DecodeUntil(media, decoder, 2);
        decoder.SetOutputSize(160, 120);
    }
    // Declared before the decoder, so it is open when the constructor's body runs and outlives the
    // decoder that was given its stream.
    OpenMedia media{"h264_320x240_1s.mp4"};
    VideoDecoder decoder;
};

// A host may answer its size at every step: the size in use (170 rounds to
// it) keeps the picture and what it holds, so a picture shown again is not
// scaled again into a new, empty buffer.
TEST(VideoDecoderTest, TheSizeInUseKeepsThePicture) {
    At160x120 at;
    VideoDecoder& decoder = at.decoder;
    uint8_t* picture = RenderNext(decoder);
    ASSERT_NE(picture, nullptr);
    // A mark no conversion writes: it stays only if the buffer is neither
    // made again nor scaled into again.
    picture[0] ^= 0xFF;
    // Copied with the mark in it, so that converting the frame again would show as a difference in
    // the first byte.
    const std::vector<uint8_t> shown(picture, picture + 160 * 120 * 3);
    for (const int width : {160, 170}) {
        decoder.SetOutputSize(width, 120);
        const AVFrame* out = RenderInto(decoder, nullptr, true);
        // The same address shows that the buffer was not made again, and the equal bytes below
        // show that it was not written again. Neither check alone proves both.
        ASSERT_EQ(out->data[0], picture) << width;
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), picture)) << width;
        EXPECT_EQ(decoder.GetHeader()->biWidth, 160);
    }
}

// The size asked for, 96 x 64, holds while the source keeps its size. The first 320 x 240 frame
// moves the output to the source's new size, and the earlier request is not applied to it.
TEST(VideoDecoderTest, SizeChangeMidStreamRebuildsAtTheNewSize) {
    OpenMedia media("h264_size_change.ts");
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    decoder.SetOutputSize(96, 64);
    DecodeUntil(media, decoder, 1000);
    ASSERT_EQ(decoder.QueuedFrames(), 20);

    int small = 0;
    int large = 0;
    // All 20 frames are queued before the first is shown, so the header must change as a frame is
    // converted and not as it is decoded. It is therefore read again after each render.
    while (decoder.QueuedFrames() > 0) {
        RenderNext(decoder);
        const AVFrame* frame = decoder.LastFrame();
        ASSERT_NE(frame, nullptr);
        const BITMAPINFOHEADER* header = decoder.GetHeader();
        if (frame->width == 160) {
            ++small;
            EXPECT_EQ(header->biWidth, 96);
            EXPECT_EQ(header->biHeight, 64);
        } else {
            ++large;
            EXPECT_EQ(frame->width, 320);
            EXPECT_EQ(header->biWidth, 320);
            EXPECT_EQ(header->biHeight, 240);
            EXPECT_EQ(header->biSizeImage, 320u * 240 * 3);
            EXPECT_EQ(decoder.SourceWidth(), 320);
            EXPECT_EQ(decoder.SourceHeight(), 240);
        }
    }
    // Makes sure that both branches above ran, and for the expected number of frames each.
    EXPECT_EQ(small, 10);
    EXPECT_EQ(large, 10);
}

TEST(VideoDecoderTest, EmptyQueueAndFlushedDecoderConvertNothing) {
    OpenMedia media("h264_320x240_1s.mp4");
    VideoDecoder decoder;
    decoder.Open(media.Video());
    const size_t pictureBytes = decoder.GetHeader()->biSizeImage;
    std::atomic<double> clock{kNoClock};
    AVFrame* out = RenderInto(decoder, &clock, false);
    // The output frame comes back even when there was nothing to convert. Whether a picture was
    // shown is told by LastFrame, not by this pointer.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(decoder.LastFrame(), nullptr);
    EXPECT_EQ(clock, kNoClock);
    EXPECT_TRUE(AllZero(out->data[0], pictureBytes));

    DecodeUntil(media, decoder, 3);
    RenderInto(decoder, &clock, false);
    ASSERT_NE(decoder.LastFrame(), nullptr);
    // Drops the queued frames and also the one last shown, so that afterwards there is nothing to
    // repeat either.
    decoder.Flush(false);
    EXPECT_EQ(decoder.LastFrame(), nullptr);
    EXPECT_EQ(decoder.QueuedFrames(), 0);
    EXPECT_EQ(decoder.FramesSinceFlush(), 0);

    // A pattern in place of zeros: it would show a picture written after the flush as well as a
    // buffer that was cleared. Both the next frame and the repeated one are asked for below.
    std::memset(out->data[0], 0x5A, pictureBytes);
    // Set back, since the render before the flush may have stored a time here.
    clock = kNoClock;
    EXPECT_EQ(RenderInto(decoder, &clock, false), out);
    EXPECT_EQ(RenderInto(decoder, &clock, true), out);
    EXPECT_EQ(decoder.LastFrame(), nullptr);
    EXPECT_EQ(clock, kNoClock);
    for (size_t i = 0; i < pictureBytes; ++i) ASSERT_EQ(out->data[0][i], 0x5A) << i;
}

TEST(VideoDecoderTest, DrainGivesTheLastFramesAndFlushReopensTheCodec) {
    OpenMedia media("h264_320x240_1s.mp4");
    VideoDecoder decoder;
    decoder.Open(media.Video());
    DecodeUntil(media, decoder, 1000);
    EXPECT_EQ(decoder.QueuedFrames(), 25);
    AVPacket* packet = nullptr;
    ASSERT_GE(media.demux.Seek(0), 0);
    ASSERT_NE(packet = media.demux.ReadPacket(), nullptr);
    // Decoding to the end has drained the codec, and libavcodec refuses packets with AVERROR_EOF
    // from then on until it is flushed.
    EXPECT_EQ(decoder.SendPacket(packet), AVERROR_EOF);

    decoder.Flush(false);
    // The refused packet itself is sent again, so only the flush between the two calls can explain
    // the different answer.
    EXPECT_EQ(decoder.SendPacket(packet), 0);
}

// A picture narrower than the 16-pixel step is scaled up to one step wide,
// so every frame of it is shown.
TEST(VideoDecoderTest, NarrowSourceIsScaledUpToSixteenColumns) {
    OpenMedia media("h264_8x8.mp4");
    VideoDecoder decoder;
    decoder.Open(media.Video());
    // 8 with its low four bits cleared would be 0, so the width is raised to 16. The height of 8
    // stays as it is.
    EXPECT_EQ(decoder.GetHeader()->biWidth, 16);
    EXPECT_EQ(decoder.GetHeader()->biHeight, 8);
    DecodeUntil(media, decoder, 1000);
    ASSERT_EQ(decoder.QueuedFrames(), 5);
    // i is the number of frames queued before the render, so i - 1 must be left after it. A
    // picture that could not be converted would leave LastFrame null.
    for (int i = 5; i > 0; --i) {
        const uint8_t* picture = RenderNext(decoder);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(decoder.QueuedFrames(), i - 1);
        EXPECT_NE(decoder.LastFrame(), nullptr);
        EXPECT_EQ(decoder.GetHeader()->biSizeImage, 16u * 8 * 3);
        for (int pixel = 0; pixel < 16 * 8; ++pixel) {
            // ffmpeg's "green", 0x008000
            ASSERT_NEAR(picture[pixel * 3 + 1], 0x80, 8) << "pixel " << pixel;
            ASSERT_LT(picture[pixel * 3], 16) << "pixel " << pixel;
            ASSERT_LT(picture[pixel * 3 + 2], 16) << "pixel " << pixel;
        }
    }
}

struct BadSizeCase {
    int width;
    int height;
    friend void PrintTo(const BadSizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
};

class VideoDecoderBadSizeTest : public testing::TestWithParam<BadSizeCase> {};

TEST_P(VideoDecoderBadSizeTest, FailedSizeKeepsThePictureInUse) {
    At160x120 at;
    VideoDecoder& decoder = at.decoder;
    std::atomic<double> clock{0.0};
    const AVFrame* out = RenderInto(decoder, &clock, false);
    const uint8_t* before = out->data[0];
    ASSERT_NE(before, nullptr);
    // A copy is needed, as before points into the decoder's own buffer and would change along with
    // it.
    const std::vector<uint8_t> shown(before, before + 160 * 120 * 3);
    decoder.SetOutputSize(GetParam().width, GetParam().height);

    // The header, the buffer and what it shows stay as they were.
    const BITMAPINFOHEADER* header = decoder.GetHeader();
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_EQ(header->biHeight, 120);
    EXPECT_EQ(header->biSizeImage, 160u * 120u * 3u);
    EXPECT_EQ(decoder.OutputWidth(), 160);
    EXPECT_EQ(decoder.OutputHeight(), 120);
    ASSERT_EQ(out->data[0], before);
    EXPECT_EQ(out->linesize[0], 160 * 3);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), out->data[0]));

    // And the next frame is converted into it.
    const uint8_t* picture = RenderNext(decoder);
    ASSERT_EQ(picture, before);
    // The refused size must not come back later: this render has to keep to the old one too.
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_FALSE(AllZero(picture, header->biSizeImage));
}

// 30000 x 30000 x 3 is 2700000000 bytes, more than an int can hold. 16384 x 16384 x 3 and 262144 x
// 1024 x 3 are both 805306368, which does fit, so those two must be refused for another reason.
// The others have a side that is zero or negative.
INSTANTIATE_TEST_SUITE_P(Sizes, VideoDecoderBadSizeTest,
                         testing::Values(BadSizeCase{30000, 30000}, BadSizeCase{-32, 64}, BadSizeCase{64, 0},
                                         BadSizeCase{64, -5}, BadSizeCase{0, 64},
                                         // Larger than any decoded picture can be, though the
                                         // buffer's byte count would fit an int.
                                         BadSizeCase{16384, 16384}, BadSizeCase{262144, 1024}),
                         [](const testing::TestParamInfo<BadSizeCase>& info) {
                             // ParamName is needed for the minus sign, which a test name may not
                             // hold: -32x64 becomes _32x64.
                             return ParamName(std::to_string(info.param.width) + "x" + std::to_string(info.param.height));
                         });

// The graph thread resets and reopens the decoder while the render thread
// keeps converting and resizing; every round overlaps a conversion.
TEST(VideoDecoderTest, ResetRacesRenderNextFrame) {
    OpenMedia media("h264_320x240_1s.mp4");
    VideoDecoder decoder;
    std::atomic<bool> done{false};
    std::thread render([&] {
        std::atomic<double> clock{0.0};
        for (int turn = 0; !done; ++turn) {
            // Every third turn asks for the last frame again and the others for the next one, so
            // that both ways meet a reset.
            RenderInto(decoder, &clock, turn % 3 == 0);
            // The width runs through four values, so the buffer keeps being made again: turns 0,
            // 5, 10 and 15 give 160, 176, 192 and 208, and turn 20 gives 160 again.
            if (turn % 5 == 0) decoder.SetOutputSize(160 + 16 * (turn % 4), 120);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_GE(media.demux.Seek(0), 0);
        // The full duration of 1.0 comes back only because the round before ended in Reset; on a
        // decoder still open, Open would answer 0.0.
        ASSERT_DOUBLE_EQ(decoder.Open(media.Video()), 1.0);
        DecodeUntil(media, decoder, 3);
        // Holds the round until the render thread has taken a frame, so that Reset comes while
        // that thread is at work and not before it has started.
        EXPECT_TRUE(WaitFor([&] { return decoder.LastFrame() != nullptr; })) << "round " << round;
        decoder.Reset(false);
    }
    // Has to be set before join, since the render loop ends on nothing else.
    done = true;
    render.join();
}

struct OrientationCase {
    const char* file;       // the picture turned or mirrored by the container
    const char* reference;  // the same done to the pixels by ffmpeg's filters
    int shownWidth, shownHeight;
    friend void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.file; }
};

class VideoDecoderOrientationTest : public testing::TestWithParam<OrientationCase> {};

// Pixels of two BGR24 pictures of one size that differ by more than a coding
// error in some channel.
int DifferingPixels(const uint8_t* a, const uint8_t* b, int pixels) {
    int differing = 0;
    for (int i = 0; i < pixels; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            // The bytes are promoted to int before the subtraction, so the difference may be
            // negative: 10 - 200 is -190, and abs makes it 190.
            if (std::abs(a[i * 3 + channel] - b[i * 3 + channel]) > 48) {
                ++differing;
                // A pixel counts once however many of its channels differ, so the result never
                // exceeds pixels and can be held against a share of them.
                break;
            }
        }
    }
    return differing;
}

// The picture comes out as displayed, at its own size and at one the host
// asks for, and its size is the displayed one.
TEST_P(VideoDecoderOrientationTest, PicturesAreShownTheWayTheStreamSays) {
    const OrientationCase& c = GetParam();
    OpenMedia media(c.file);
    OpenMedia reference(c.reference);
    ASSERT_EQ(media.result, 0);
    ASSERT_EQ(reference.result, 0);
    VideoDecoder decoder;
    VideoDecoder expected;
    decoder.Open(media.Video());
    expected.Open(reference.Video());
    EXPECT_EQ(decoder.SourceWidth(), c.shownWidth);
    EXPECT_EQ(decoder.SourceHeight(), c.shownHeight);
    // One frame for each of the two sizes tried below. Both decoders take the same steps, so the
    // pictures compared come from the same place in their clips.
    DecodeUntil(media, decoder, 2);
    DecodeUntil(reference, expected, 2);

    const std::pair<int, int> sizes[] = {{c.shownWidth, c.shownHeight}, {c.shownWidth / 2, c.shownHeight / 2}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        decoder.SetOutputSize(width, height);
        expected.SetOutputSize(width, height);
        const uint8_t* picture = RenderNext(decoder);
        const uint8_t* wanted = RenderNext(expected);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(wanted, nullptr);
        const BITMAPINFOHEADER& header = *decoder.GetHeader();
        // The width is held against the reference and not the number asked for, as half of 240 is
        // 120 and comes out as 112. The height is never rounded and can be checked directly.
        ASSERT_EQ(header.biWidth, expected.GetHeader()->biWidth);
        ASSERT_EQ(header.biHeight, height);
        // The share allowed below is two percent: of 76800 pixels at 320 x 240, 1536 may differ.
        const int pixels = header.biWidth * header.biHeight;
        // Only the edges between the colours may differ.
        EXPECT_LE(DifferingPixels(picture, wanted, pixels), pixels / 50);
    }
}

// A quarter turn or a transpose exchanges the sides, so 320 x 240 is shown as 240 x 320. A half
// turn and a mirroring keep them, so there only the pixels can tell a mistake.
INSTANTIATE_TEST_SUITE_P(
    Turns, VideoDecoderOrientationTest,
    testing::Values(OrientationCase{"orient_rotate_90.mp4", "orient_ref_rotate_90.mp4", 240, 320},
                    OrientationCase{"orient_rotate_180.mp4", "orient_ref_rotate_180.mp4", 320, 240},
                    OrientationCase{"orient_rotate_270.mp4", "orient_ref_rotate_270.mp4", 240, 320},
                    OrientationCase{"orient_mirror.mp4", "orient_ref_mirror.mp4", 320, 240},
                    OrientationCase{"orient_transpose.mp4", "orient_ref_transpose.mp4", 240, 320}),
    [](const testing::TestParamInfo<OrientationCase>& info) { return ParamName(info.param.file); });

}  // namespace
