// Thumbnails of videos that open on black: a flat dark first picture gives
// way to the first later one that is not, from up to 10 s further on.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "preview/preview_builder.h"
#include "support/memory_source.h"
#include "support/test_media.h"
#include "thumbnail_image.h"

namespace {

std::unique_ptr<ThumbnailImage> Thumbnail(const std::string& name) {
    MemorySource source(MediaPath(name));
    PreviewBuilder builder;
    uint8_t* data = nullptr;
    int size = 0;
    const int result = builder.Build(&source, &data, &size);
    EXPECT_EQ(result, 0) << name;
    return result == 0 ? std::make_unique<ThumbnailImage>(data) : nullptr;
}

// The second of the clip a picture's centre colour tells (see the media
// set), or -1 for black.
int SecondAtCentre(const ThumbnailImage& image) {
    if (image.IsBlack(80, 60)) return -1;
    const Bgr c = image.At(80, 60);
    auto level = [](uint8_t v) { return static_cast<int>(std::lround((v - 20) / 40.0)); };
    return level(c[2]) + 6 * level(c[1]) + 36 * level(c[0]);
}

struct DarkCase {
    const char* file;
    int second;  // the second shown; -1 the black first picture
    friend void PrintTo(const DarkCase& c, std::ostream* os) { *os << c.file; }
};

class PreviewDark : public testing::TestWithParam<DarkCase> {};

TEST_P(PreviewDark, ShowsTheFirstPictureThatIsNotFlatDark) {
    const auto image = Thumbnail(GetParam().file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(SecondAtCentre(*image), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, PreviewDark,
    testing::Values(DarkCase{"preview_dark_2s_of_5s.mp4", 2},
                    // From the seek to 10 s of a stream longer than a minute.
                    DarkCase{"preview_dark_14s_of_70s.mp4", 14},
                    // Lit only past 10 s, or never: the first picture stays.
                    DarkCase{"preview_dark_12s_of_15s.mp4", -1}, DarkCase{"preview_dark_all_3s.mp4", -1}),
    [](const testing::TestParamInfo<DarkCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Dark, but its title spreads the luma: the first picture is shown.
TEST(PreviewDark, ATitleOnBlackIsShown) {
    const auto image = Thumbnail("preview_dark_title.mp4");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(SecondAtCentre(*image), -1);
    const Bgr title = image->At(12, 12);
    for (uint8_t channel : title) EXPECT_GT(channel, 200) << "the white title of the first picture";
}

}  // namespace
