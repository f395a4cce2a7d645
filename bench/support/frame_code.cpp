/*
 * Samples one green byte per block, at a point scaled from source to picture coordinates, and
 * packs the 16 bits into an integer.
 */
#include "frame_code.h"

namespace bench {

namespace {
constexpr int kBits = 16;
constexpr int kBlock = 32;
}  // namespace

int ReadFrameIndex(const uint8_t* pixels, int width, int height, int sourceWidth, int sourceHeight) {
    if (!pixels || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return -1;
    if (kBits * kBlock > sourceWidth || kBlock > sourceHeight) return -1;
    const double sx = static_cast<double>(width) / sourceWidth;
    const double sy = static_cast<double>(height) / sourceHeight;
    // The middle of each block, away from the edges that scaling blurs.
    const int y = static_cast<int>((kBlock / 2) * sy);
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // At half scale (sx 0.5) bit 3 is read at x = (96 + 16) * 0.5 = 56, inside its block's 48
        // to 63.
        const int x = static_cast<int>((bit * kBlock + kBlock / 2) * sx);
        const uint8_t green = pixels[static_cast<int64_t>(y) * width * 3 + x * 3 + 1];
        if (green > 128) index |= 1 << bit;
    }
    return index;
}

}  // namespace bench
