#include "decode/video_orientation.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

VideoOrientation OrientationOf(const AVStream* stream) {
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(int32_t)) return {};
    // A decoded point (p, q) is shown at (a p + c q, b p + d q), translated
    // back into view; a b and c d are the first two terms of the first two
    // rows. Whichever diagonal weighs more decides whether the axes swap.
    const int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    VideoOrientation o;
    if (std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c)) {
        o.mirrorX = a < 0;
        o.mirrorY = d < 0;
    } else {
        o.transpose = true;
        o.mirrorX = c < 0;
        o.mirrorY = b < 0;
    }
    return o;
}

void OrientBgr24(const uint8_t* from, int fromStride, int sourceWidth, uint8_t* to, int toStride, int width,
                 int height, VideoOrientation o) {
    constexpr int kPixel = 3;
    // Along a displayed row the decoded pixel moves by one pixel, or by one
    // row when the axes swap; mirrors start at the far end and step back.
    const ptrdiff_t along = o.transpose ? fromStride : kPixel;
    const ptrdiff_t across = o.transpose ? kPixel : fromStride;
    for (int y = 0; y < height; ++y) {
        const int row = o.mirrorY ? height - 1 - y : y;
        const uint8_t* line = from + row * across;
        uint8_t* target = to + static_cast<ptrdiff_t>(y) * toStride;
        for (int x = 0; x < width; ++x, target += kPixel) {
            // The source column whose span holds the middle of this one.
            const int shown =
                sourceWidth == width ? x : static_cast<int>((2 * int64_t{x} + 1) * sourceWidth / (2 * width));
            const int column = o.mirrorX ? sourceWidth - 1 - shown : shown;
            std::memcpy(target, line + column * along, kPixel);
        }
    }
}
