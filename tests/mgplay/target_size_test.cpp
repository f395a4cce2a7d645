// The player's half of the size agreement with the engine, and the picture
// hand-over between the engine's render thread and the main thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture_handoff.h"
#include "target_size.h"

namespace {

struct FitCase {
    Size source, box, fitted;
};

TEST(PlayerFitInside, KeepsTheSourceShapeInsideTheBox) {
    const FitCase cases[] = {
        {{320, 240}, {800, 600}, {800, 600}},    // same shape: the whole box
        {{320, 240}, {1000, 500}, {667, 500}},   // a wider box: bands left and right
        {{1920, 1080}, {640, 640}, {640, 360}},  // a taller box: bands above and below
        {{910, 326}, {910, 326}, {910, 326}},
        {{4, 1000}, {100, 100}, {1, 100}},       // never narrower than one pixel
        {{0, 240}, {800, 600}, {0, 0}},
        {{320, 240}, {800, 0}, {0, 0}},
    };
    for (const FitCase& c : cases) {
        const Size fitted = FitInside(c.source, c.box);
        EXPECT_EQ(fitted.width, c.fitted.width) << c.source.width << "x" << c.source.height << " in " << c.box.width;
        EXPECT_EQ(fitted.height, c.fitted.height) << c.source.width << "x" << c.source.height << " in " << c.box.width;
    }
}

TEST(PlayerTargetSize, AsksOnlyWhenTheFittedSizeChanges) {
    TargetSize target;
    int width = 320, height = 240;
    target.SetSource({320, 240});
    EXPECT_FALSE(target.Answer(&width, &height)) << "no window size known yet";

    target.SetDrawable({800, 450});
    ASSERT_TRUE(target.Answer(&width, &height));
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 450);
    // The engine cuts the width to a multiple of 16 and offers that next
    // time; the same window must not make it rebuild again.
    width = 592;
    EXPECT_FALSE(target.Answer(&width, &height));
    EXPECT_EQ(width, 592);

    target.SetDrawable({400, 300});
    ASSERT_TRUE(target.Answer(&width, &height));
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    // A new file starts again from its own size, so the same window is
    // asked for once more.
    target.SetSource({320, 240});
    EXPECT_TRUE(target.Answer(&width, &height));
    EXPECT_EQ(target.SourceCount(), 2u);
}

TEST(PlayerTargetSize, KeepsTheLastSizeForAWindowTooNarrowToShowAPicture) {
    TargetSize target;
    int width = 320, height = 240;
    target.SetSource({320, 240});
    target.SetDrawable({15, 400});
    EXPECT_FALSE(target.Answer(&width, &height));
    EXPECT_EQ(width, 320);
}

BITMAPINFOHEADER Header(int width, int height, int bits = 24) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(bits);
    header.biSizeImage = static_cast<uint32_t>(width * height * 3);
    return header;
}

TEST(PlayerPictureHandOff, HandsOverACopyOfTheNewestPictureOnce) {
    PictureHandOff handOff;
    std::vector<uint8_t> first(16 * 2 * 3, 0x11), second(16 * 2 * 3, 0x22);
    handOff.Put(Header(16, 2), first.data(), static_cast<int>(first.size()));
    handOff.Put(Header(16, 2), second.data(), static_cast<int>(second.size()));
    second.assign(second.size(), 0);  // the engine's buffer is reused after the call

    Picture picture;
    ASSERT_TRUE(handOff.Take(&picture));
    EXPECT_EQ(picture.width, 16);
    EXPECT_EQ(picture.height, 2);
    ASSERT_EQ(picture.bgr.size(), 16u * 2 * 3);
    EXPECT_EQ(picture.bgr.front(), 0x22);
    EXPECT_EQ(picture.bgr.back(), 0x22);
    EXPECT_FALSE(handOff.Take(&picture)) << "nothing new since";
    EXPECT_EQ(picture.bgr.front(), 0x22);
}

TEST(PlayerPictureHandOff, DropsWhatIsNotTheEnginesPicture) {
    PictureHandOff handOff;
    std::vector<uint8_t> pixels(16 * 2 * 4, 0x33);
    const int size = static_cast<int>(pixels.size());
    handOff.Put(Header(16, 2, 32), pixels.data(), size);    // not 24 bits
    handOff.Put(Header(16, 2), pixels.data(), 16 * 2 * 3 - 1);  // fewer bytes than rows
    handOff.Put(Header(0, 2), pixels.data(), size);
    handOff.Put(Header(16, -2), pixels.data(), size);
    Picture picture;
    EXPECT_FALSE(handOff.Take(&picture));
}

}  // namespace
