// A video that its container turns for display reaches the host as
// displayed: its reported size, the size offered for a target, the pictures.
// And every picture comes top row first under its positive height.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "engine/engine_host.h"
#include "support/test_media.h"

namespace {

using Colour = std::array<int, 3>;  // B, G, R

struct Quadrants {
    int width = 0, height = 0;
    Colour topLeft{}, topRight{}, bottomLeft{}, bottomRight{};
};

Colour At(const BITMAPINFOHEADER* header, const uint8_t* pixels, int x, int y) {
    // Rows run top first.
    const uint8_t* p = pixels + (static_cast<size_t>(y) * header->biWidth + x) * 3;
    return {p[0], p[1], p[2]};
}

bool Near(const Colour& a, const Colour& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 24) return false;
    return true;
}

TEST(EngineOrientation, ATurnedVideoIsSizedAndShownAsDisplayed) {
    RecordingCallback host;
    // Half the displayed size, which rounds to 112 x 160.
    host.targetSize = [](int* width, int* height) {
        if (*width == 112 && *height == 160) return false;
        *width = 120;
        *height = 160;
        return true;
    };
    std::mutex mutex;
    Quadrants seen;
    host.onVideoFrame = [&](const BITMAPINFOHEADER* header, const uint8_t* pixels) {
        if (!header || !pixels || header->biWidth <= 0 || header->biHeight <= 0) return;
        const int w = header->biWidth, h = header->biHeight;
        std::lock_guard<std::mutex> lock(mutex);
        seen = {w, h, At(header, pixels, w / 4, h / 4), At(header, pixels, 3 * w / 4, h / 4),
                At(header, pixels, w / 4, 3 * h / 4), At(header, pixels, 3 * w / 4, 3 * h / 4)};
    };
    Engine engine;
    engine->Init(&host);
    // Red, green over blue, yellow, turned a quarter to the left for display.
    ASSERT_GE(engine->OpenFile(MediaPath("orient_rotate_90.mp4").c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.width == 112;
    })) << "no picture at the target size";

    const std::vector<Event> sizes = host.Events(Ev::VideoSize);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes[0].width, 240);
    EXPECT_EQ(sizes[0].height, 320);
    const std::vector<Event> offered = host.Events(Ev::TargetSize);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0].width, 240);
    EXPECT_EQ(offered[0].height, 320);

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen.width, 112);
    EXPECT_EQ(seen.height, 160);
    EXPECT_TRUE(Near(seen.topLeft, {0, 255, 0}));
    EXPECT_TRUE(Near(seen.topRight, {0, 255, 255}));
    EXPECT_TRUE(Near(seen.bottomLeft, {0, 0, 255}));
    EXPECT_TRUE(Near(seen.bottomRight, {255, 0, 0}));
}

// The row order a BMP file would have (bottom first under a positive
// height) shows this picture upside down: red and green would be its last row.
TEST(EngineOrientation, ThePicturesFirstRowIsItsTop) {
    RecordingCallback host;
    std::mutex mutex;
    int height = 0;
    Colour firstRow[2]{}, lastRow[2]{};
    host.onVideoFrame = [&](const BITMAPINFOHEADER* header, const uint8_t* pixels) {
        if (!header || !pixels) return;
        const int w = header->biWidth, h = header->biHeight;
        std::lock_guard<std::mutex> lock(mutex);
        height = h;
        if (w <= 0 || h <= 0) return;
        firstRow[0] = At(header, pixels, w / 4, 0);
        firstRow[1] = At(header, pixels, 3 * w / 4, 0);
        lastRow[0] = At(header, pixels, w / 4, h - 1);
        lastRow[1] = At(header, pixels, 3 * w / 4, h - 1);
    };
    Engine engine;
    engine->Init(&host);
    // Red, green over blue, yellow, as stored.
    ASSERT_GE(engine->OpenFile(MediaPath("orient_320x240.mp4").c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return height != 0;
    })) << "no picture";

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(height, 240);
    EXPECT_TRUE(Near(firstRow[0], {0, 0, 255}));
    EXPECT_TRUE(Near(firstRow[1], {0, 255, 0}));
    EXPECT_TRUE(Near(lastRow[0], {255, 0, 0}));
    EXPECT_TRUE(Near(lastRow[1], {0, 255, 255}));
}

}  // namespace
