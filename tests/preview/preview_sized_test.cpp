// Pictures of a chosen long side: the thumbnail's picture, chosen and
// decoded by the same rules, at its displayed shape and without bands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/media_results.h"
#include "platform/drawing_gdi.h"
#include "preview/preview_builder.h"
#include "support/memory_source.h"
#include "support/test_media.h"
#include "thumbnail_image.h"

namespace {

// A 24-bit BMP file image read by picture position, as BuildPicture makes it.
struct Picture {
    int result = 1;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    int Stride() const { return (width * 3 + 3) / 4 * 4; }
    // y counts from the top; the rows are stored bottom first.
    Bgr At(int x, int y) const {
        const uint8_t* p = bytes.data() + 54 + (height - 1 - y) * Stride() + x * 3;
        return {p[0], p[1], p[2]};
    }
};

int32_t Field(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
}

Picture Sized(const std::string& name, int longSide) {
    MemorySource source(MediaPath(name));
    PreviewBuilder builder;
    Picture picture;
    picture.result = builder.BuildPicture(&source, longSide, &picture.bytes);
    if (picture.result == kPreviewOk && picture.bytes.size() >= 54) {
        picture.width = Field(picture.bytes, 18);
        picture.height = Field(picture.bytes, 22);
        EXPECT_EQ(picture.bytes[0], 'B');
        EXPECT_EQ(Field(picture.bytes, 2), static_cast<int32_t>(picture.bytes.size())) << "bfSize";
        EXPECT_EQ(picture.bytes.size(), 54u + static_cast<size_t>(picture.Stride()) * picture.height);
    }
    return picture;
}

ThumbnailImage Thumbnail(const std::string& name) {
    MemorySource source(MediaPath(name));
    PreviewBuilder builder;
    uint8_t* data = nullptr;
    int size = 0;
    EXPECT_EQ(builder.Build(&source, &data, &size), kPreviewOk) << name;
    return ThumbnailImage(data ? data : std::vector<uint8_t>(ThumbnailImage::kFileSize).data());
}

class PreviewSized : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(platform::LiveDrawingObjects(), 0); }
};

// At the long side that the 160 x 120 box gives the picture, the picture is
// the thumbnail's own, pixel for pixel, without its bands: the same frame
// (after a seek into a long video, past a black start), the same scaling.
TEST_F(PreviewSized, AtTheThumbnailsScaleItIsTheThumbnailWithoutBands) {
    const struct {
        const char* name;
        int longSide;
        RECT inThumbnail;  // where the thumbnail holds the picture
    } cases[] = {
        {"preview_halves_854x480.mp4", 160, {0, 15, 160, 104}},
        {"preview_halves_480x854.mp4", 120, {46, 0, 113, 120}},
        {"orient_rotate_90.mp4", 120, {35, 0, 125, 120}},
        {"preview_seconds_60.5s.mp4", 160, {0, 0, 160, 120}},
        {"preview_dark_2s_of_5s.mp4", 160, {0, 0, 160, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Sized(c.name, c.longSide);
        ASSERT_EQ(picture.result, kPreviewOk);
        const RECT& r = c.inThumbnail;
        ASSERT_EQ(picture.width, r.right - r.left);
        ASSERT_EQ(picture.height, r.bottom - r.top);
        const ThumbnailImage thumbnail = Thumbnail(c.name);
        int differing = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) differing += picture.At(x, y) != thumbnail.At(r.left + x, r.top + y);
        EXPECT_EQ(differing, 0);
    }
}

// The long side is the size asked for; the other follows the displayed
// shape: stretched by the pixel aspect, turned by a quarter turn.
TEST_F(PreviewSized, LongSideIsTheSizeAndTheShapeIsAsDisplayed) {
    const struct {
        const char* name;
        int longSide, width, height;
    } cases[] = {
        {"aspect_quadrants_16_11.mp4", 256, 256, 144},  // 352 x 288 shown 512 x 288
        {"aspect_quadrants_4_3.mkv", 128, 128, 72},     // 480 x 360 shown 640 x 360
        {"orient_rotate_90.mp4", 256, 192, 256},        // 320 x 240 stood up
        {"h264_1920x1080_2s.mp4", 1024, 1024, 576},
        {"preview_8x64.mp4", 512, 64, 512},
        {"h264_320x240_1s.mp4", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Sized(c.name, c.longSide);
        ASSERT_EQ(picture.result, kPreviewOk);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        // Nothing black at the edges: no bands.
        for (const auto& [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}}) {
            EXPECT_NE(picture.At(x, y), (Bgr{0, 0, 0})) << x << ", " << y;
        }
    }
}

TEST_F(PreviewSized, RefusesWhatTheThumbnailRefusesAndSizesOutOfRange) {
    const struct {
        const char* name;
        int longSide, result;
    } cases[] = {
        {"h264_320x240_1s.mp4", 0, kPreviewNoInput},
        {"h264_320x240_1s.mp4", PreviewBuilder::kMaxLongSide + 1, kPreviewNoInput},
        {"engine_not_media.txt", 256, kPreviewNotMedia},
        {"preview_no_streams.ffmeta", 256, kPreviewNoStreams},
        {"tone_440_stereo_3s.wav", 256, kPreviewNoVideo},
        {"preview_no_samples.mp4", 256, kPreviewNoPicture},
    };
    for (const auto& c : cases) {
        const Picture picture = Sized(c.name, c.longSide);
        EXPECT_EQ(picture.result, c.result) << c.name << " at " << c.longSide;
        EXPECT_TRUE(picture.bytes.empty()) << c.name << ": written on failure";
    }
}

}  // namespace
