#pragma once
// Reads the picture index that the benchmark corpus draws into every video
// picture: 16 blocks of 32 x 32 source pixels along the top left edge, black
// for 0 and white for 1, lowest bit first.
#include <cstdint>

namespace bench {

// pixels: BGR24 rows, top row first, width * 3 bytes each, of a picture
// scaled from a sourceWidth x sourceHeight picture. -1 when the picture is
// too small to hold the code.
int ReadFrameIndex(const uint8_t* pixels, int width, int height, int sourceWidth, int sourceHeight);

}  // namespace bench
