// Thumbnails made from real decodes: where the picture lands, which picture
// it is, how it passes through the display's format, and that every drawing
// object is given back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "api/media_results.h"
#include "platform/drawing_gdi.h"
#include "preview/preview_builder.h"
#include "support/memory_source.h"
#include "support/test_media.h"
#include "thumbnail_image.h"

namespace {

struct Made {
    int result = 1;
    std::unique_ptr<ThumbnailImage> image;
};

Made Thumbnail(const std::string& name) {
    MemorySource source(MediaPath(name));
    PreviewBuilder builder;
    uint8_t* data = nullptr;
    int size = 0;
    Made made;
    made.result = builder.Build(&source, &data, &size);
    EXPECT_FALSE(source.Released()) << "the source stays the caller's";
    if (made.result == 0) {
        EXPECT_EQ(size, ThumbnailImage::kFileSize);
        made.image = std::make_unique<ThumbnailImage>(data);
    }
    return made;
}

class Preview : public ::testing::Test {
protected:
    void TearDown() override {
        platform::SetDisplayBitsPerPixel(32);
        platform::FailDrawingObjectCreation(0);
        EXPECT_EQ(platform::LiveDrawingObjects(), 0);
    }
};

TEST_F(Preview, PictureIsLetterboxedUprightBetweenBlackBands) {
    struct Case {
        const char* name;
        RECT picture;  // where the picture must be, right and bottom exclusive
    } cases[] = {
        {"preview_halves_854x480.mp4", {0, 15, 160, 104}},
        {"preview_halves_480x854.mp4", {46, 0, 113, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = Thumbnail(c.name);
        ASSERT_EQ(made.result, 0);
        const ThumbnailImage& image = *made.image;
        const RECT& p = c.picture;
        const int middle = (p.top + p.bottom) / 2;
        int wrong = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) {
                const bool inside = x >= p.left && x < p.right && y >= p.top && y < p.bottom;
                const Bgr c = image.At(x, y);
                // The red top half above the blue bottom half; a few rows
                // around the middle are blended by the scaler.
                bool ok = inside ? !image.IsBlack(x, y) : image.IsBlack(x, y);
                if (inside && y < middle - 4) ok = IsRed(c);
                if (inside && y > middle + 4) ok = IsBlue(c);
                if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " inside=" << inside;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The second of the seconds clips that a thumbnail shows, read from its
// colour (see the media set).
int SecondShown(const ThumbnailImage& image) {
    const Bgr c = image.At(80, 60);
    auto level = [](uint8_t v) { return static_cast<int>(std::lround((v - 20) / 40.0)); };
    const int s = level(c[2]) + 6 * level(c[1]) + 36 * level(c[0]);
    const int expected[3] = {20 + 40 * (s % 6), 20 + 40 * (s / 6 % 6), 20 + 40 * (s / 36)};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[2 - i], expected[i], 12) << "not one of the clip's colours";
    return s;
}

TEST_F(Preview, LongStreamsAreShownFromTenSecondsIn) {
    struct Case {
        const char* name;
        int second;
    } cases[] = {
        {"preview_seconds_60s.mp4", 0},
        {"preview_seconds_60.5s.mp4", 10},
        // The stream says 60.5 s but the container states no duration, so
        // the seek is refused and reading starts at the beginning.
        {"preview_seconds_no_movie_duration.mp4", 0},
        // Its stream states no duration; the container's 65 s counts.
        {"preview_seconds_65s.mkv", 10},
        // The file lasts 70 s, but its picture only 50 s.
        {"preview_seconds_50s_sound_70s.mp4", 0},
    };
    for (const Case& c : cases) {
        const Made made = Thumbnail(c.name);
        ASSERT_EQ(made.result, 0) << c.name;
        EXPECT_EQ(SecondShown(*made.image), c.second) << c.name;
    }
}

TEST_F(Preview, PacketsOfEveryStreamCountTowardTheBound) {
    // 501 audio packets before the first video packet leave room for the
    // picture; 1501 use up the 1000 packets first, and the thumbnail is black.
    const Made early = Thumbnail("preview_audio_then_video_1s.mkv");
    ASSERT_EQ(early.result, 0);
    EXPECT_TRUE(IsRed(early.image->At(80, 10)));
    EXPECT_TRUE(IsBlue(early.image->At(80, 110)));

    const Made late = Thumbnail("preview_audio_then_video_3s.mkv");
    ASSERT_EQ(late.result, 0);
    EXPECT_TRUE(late.image->AllBlack());
}

// ffmpeg's "green", 0x008000, after coding and scaling.
bool IsGreen(Bgr c) { return c[1] > 100 && c[1] < 160 && c[0] < 40 && c[2] < 40; }

// Pixels that are not as expected: inside the rectangle pass(pixel), black
// outside it.
int WrongPixels(const ThumbnailImage& image, const RECT& picture, const std::function<bool(int, int)>& pass) {
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool inside = x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
            const bool ok = inside ? pass(x, y) : image.IsBlack(x, y);
            if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " inside=" << inside;
        }
    }
    return wrong;
}

TEST_F(Preview, PicturesOfExtremeShapeKeepARowOrAColumn) {
    struct Case {
        const char* name;
        RECT picture;
    } cases[] = {
        {"preview_1024x2.mp4", {0, 59, 160, 60}},
        {"preview_4096x16.mp4", {0, 59, 160, 60}},
        {"preview_16x2048.mp4", {79, 0, 80, 120}},
        // 15 columns, narrower than the decoder's 16-pixel step
        {"preview_8x64.mp4", {72, 0, 87, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = Thumbnail(c.name);
        ASSERT_EQ(made.result, 0);
        const ThumbnailImage& image = *made.image;
        EXPECT_EQ(WrongPixels(image, c.picture, [&](int x, int y) { return IsGreen(image.At(x, y)); }), 0);
    }
}

// Turned or mirrored by the container, the picture is fitted and drawn as
// displayed: as a file whose pixels ffmpeg's filters turned.
TEST_F(Preview, RotatedAndMirroredPicturesAreShownAsDisplayed) {
    struct Case {
        const char* name;
        const char* reference;
        RECT picture;
    } cases[] = {
        {"orient_rotate_90.mp4", "orient_ref_rotate_90.mp4", {35, 0, 125, 120}},
        {"orient_rotate_180.mp4", "orient_ref_rotate_180.mp4", {0, 0, 160, 120}},
        {"orient_rotate_270.mp4", "orient_ref_rotate_270.mp4", {35, 0, 125, 120}},
        {"orient_mirror.mp4", "orient_ref_mirror.mp4", {0, 0, 160, 120}},
        {"orient_transpose.mp4", "orient_ref_transpose.mp4", {35, 0, 125, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = Thumbnail(c.name);
        const Made expected = Thumbnail(c.reference);
        ASSERT_EQ(made.result, 0);
        ASSERT_EQ(expected.result, 0);
        const ThumbnailImage& image = *made.image;
        const ThumbnailImage& wanted = *expected.image;
        // Only the edges between the quadrants' colours may differ.
        int differing = 0;
        WrongPixels(image, c.picture, [&](int x, int y) {
            const Bgr a = image.At(x, y);
            const Bgr b = wanted.At(x, y);
            for (int i = 0; i < 3; ++i) differing += std::abs(a[i] - b[i]) > 48;
            return !image.IsBlack(x, y);
        });
        EXPECT_LE(differing, 60) << "channels unlike the reference";
    }
}

TEST_F(Preview, TheFirstVideoStreamIsShownAndOnlyItsPacketsDecoded) {
    // Sound, then red over blue, then green, whose packets come first.
    const Made made = Thumbnail("preview_two_videos.mkv");
    ASSERT_EQ(made.result, 0);
    EXPECT_TRUE(IsRed(made.image->At(80, 10)));
    EXPECT_TRUE(IsBlue(made.image->At(80, 110)));
}

TEST_F(Preview, SixteenBitDisplayQuantisesToFiveSixFive) {
    const char* clip = "preview_seconds_60.5s.mp4";
    const Made exact = Thumbnail(clip);
    ASSERT_TRUE(platform::SetDisplayBitsPerPixel(16));
    const Made coarse = Thumbnail(clip);
    ASSERT_EQ(exact.result, 0);
    ASSERT_EQ(coarse.result, 0);
    int differing = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const Bgr e = exact.image->At(x, y);
            const Bgr q = coarse.image->At(x, y);
            const Bgr expected{static_cast<uint8_t>(e[0] & 0xF8), static_cast<uint8_t>(e[1] & 0xFC),
                               static_cast<uint8_t>(e[2] & 0xF8)};
            ASSERT_EQ(q, expected) << "pixel " << x << "," << y;
            differing += q != e;
        }
    }
    EXPECT_GT(differing, 0) << "the clip's colours must have bits below 5-6-5 for this to show anything";
}

TEST_F(Preview, DrawingObjectsAreGivenBackOverAHundredThumbnails) {
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(Thumbnail("preview_halves_854x480.mp4").result, 0) << "thumbnail " << i;
        ASSERT_EQ(platform::LiveDrawingObjects(), 0) << "after thumbnail " << i;
    }
}

TEST_F(Preview, DrawingFailuresGiveBackWhatWasObtained) {
    // The screen context, the memory context, then the bitmap is refused.
    for (int nth = 1; nth <= 3; ++nth) {
        platform::FailDrawingObjectCreation(nth);
        EXPECT_EQ(Thumbnail("preview_halves_854x480.mp4").result, kPreviewComposeFailed) << "creation " << nth << " refused";
        EXPECT_EQ(platform::LiveDrawingObjects(), 0) << "creation " << nth << " refused";
    }
}

}  // namespace
