// The decoder's pictures as the stream states them: colours read with its
// matrix and range, and sizes stretched by its pixel aspect ratio.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "decode/video_decoder.h"
#include "video/video_test_support.h"

namespace {

std::string CaseName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

struct ColourCase {
    const char* file;
    friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.file; }
};

class VideoColourTest : public testing::TestWithParam<ColourCase> {};

// Every file holds red 200, green 60, blue 40, made into YUV with the matrix
// and range it states (or, stating none, the usual one for its size).
TEST_P(VideoColourTest, FlatColourComesBackAsItWasMade) {
    OpenMedia media(GetParam().file);
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    DecodeUntil(media, decoder, 1);
    const uint8_t* picture = RenderNext(decoder);
    ASSERT_NE(decoder.LastFrame(), nullptr);
    const BITMAPINFOHEADER& header = *decoder.GetHeader();
    const uint8_t* centre = picture + (size_t(header.biHeight / 2) * header.biWidth + header.biWidth / 2) * 3;
    EXPECT_NEAR(centre[0], 40, 3) << "blue";
    EXPECT_NEAR(centre[1], 60, 3) << "green";
    EXPECT_NEAR(centre[2], 200, 3) << "red";
}

INSTANTIATE_TEST_SUITE_P(Matrices, VideoColourTest,
                         testing::Values(ColourCase{"colour_bt601_sd.mp4"}, ColourCase{"colour_bt709_sd.mp4"},
                                         ColourCase{"colour_bt709_hd.mp4"}, ColourCase{"colour_bt2020.mp4"},
                                         ColourCase{"colour_smpte240m.mp4"}, ColourCase{"colour_fcc.mp4"},
                                         ColourCase{"colour_full_vp9.webm"}),
                         [](const testing::TestParamInfo<ColourCase>& info) { return CaseName(info.param.file); });

struct AspectCase {
    const char* file;
    int shownWidth, shownHeight;
    friend void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.file; }
};

class VideoAspectTest : public testing::TestWithParam<AspectCase> {};

// The source size is the displayed one, and so is the picture until a
// host asks for another size, which it then gets exactly.
TEST_P(VideoAspectTest, PicturesHaveTheDisplayedShape) {
    const AspectCase& c = GetParam();
    OpenMedia media(c.file);
    ASSERT_EQ(media.result, 0);
    VideoDecoder decoder;
    decoder.Open(media.Video());
    EXPECT_EQ(decoder.SourceWidth(), c.shownWidth);
    EXPECT_EQ(decoder.SourceHeight(), c.shownHeight);
    DecodeUntil(media, decoder, 2);
    RenderNext(decoder);
    EXPECT_EQ(decoder.GetHeader()->biWidth, c.shownWidth / 16 * 16);
    EXPECT_EQ(decoder.GetHeader()->biHeight, c.shownHeight);
    EXPECT_EQ(decoder.SourceWidth(), c.shownWidth) << "after the first frame";

    decoder.SetOutputSize(320, 100);
    RenderNext(decoder);
    EXPECT_EQ(decoder.GetHeader()->biWidth, 320);
    EXPECT_EQ(decoder.GetHeader()->biHeight, 100);
}

INSTANTIATE_TEST_SUITE_P(Shapes, VideoAspectTest,
                         testing::Values(AspectCase{"aspect_64_45.mp4", 1024, 576},
                                         AspectCase{"aspect_16_9.mpg", 1024, 576},
                                         AspectCase{"aspect_1_2.mkv", 320, 360},
                                         // Stretched first, then turned.
                                         AspectCase{"aspect_1_2_rotate_90.mp4", 360, 320}),
                         [](const testing::TestParamInfo<AspectCase>& info) { return CaseName(info.param.file); });

}  // namespace
