// Pixels in and out of bitmaps: StretchDIBits and GetDIBits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/drawing_surface.h"

namespace platform {

namespace {

// One axis of a stretch. Destination step j (0 up to the extent's size) lands
// on coordinate At(j) and samples the source step nearest its centre; a
// centre that falls exactly between two source steps of an enlargement takes
// the first, as GDI's COLORONCOLOR does. Only the steps [first, last) land
// inside the bitmap.
struct StretchAxis {
    int64_t origin;
    int64_t extent;  // signed: negative mirrors
    int64_t sourceExtent;
    int64_t first;
    int64_t last;

    // A mirrored axis starts just before origin and runs down: origin 5 with extent -3 gives 4, 3,
    // 2.
    int64_t At(int64_t j) const { return extent > 0 ? origin + j : origin - 1 - j; }
    // Scales the step's centre, (j + 1/2) * sourceExtent / size, in whole numbers by doubling both
    // sides. Enlarging 2 steps to 3, step 1 has its centre exactly on the border: 6 / 6 would give
    // 1, and the tie makes it 5 / 6, so 0. Shrinking 4 to 2 has no such correction and gives 4 / 4
    // = 1 and 12 / 4 = 3. For j within the extent the result stays below sourceExtent.
    int64_t Source(int64_t j) const {
        const int64_t size = std::llabs(extent);
        const int64_t tie = size >= sourceExtent ? 1 : 0;
        return ((2 * j + 1) * sourceExtent - tie) / (2 * size);
    }
};

// Clips by solving At(j) for the range 0 to limit - 1. Origin -2, extent 5 and limit 10 keep steps
// 2 to 4, on coordinates 0 to 2; origin 12 with extent -5 keeps the same steps, on 9 down to 7.
// When nothing lands inside, first is not below last, which the caller must test.
StretchAxis MakeAxis(int origin, int extent, int sourceExtent, int limit) {
    StretchAxis axis{origin, extent, sourceExtent, 0, 0};
    const int64_t size = std::llabs(axis.extent);
    if (extent > 0) {
        axis.first = std::max<int64_t>(0, -axis.origin);
        axis.last = std::min<int64_t>(size, limit - axis.origin);
    } else {
        axis.first = std::max<int64_t>(0, axis.origin - limit);
        axis.last = std::min<int64_t>(size, axis.origin);
    }
    return axis;
}

bool IsDib24(const DibHeader* info) {
    return info && info->biSize >= sizeof(DibHeader) && info->biBitCount == 24 &&
           info->biCompression == kDibRgb && info->biWidth > 0 && info->biHeight != 0;
}

}  // namespace

void StorePixel(Bitmap& bitmap, int x, int y, const uint8_t* bgr) {
    uint8_t* p = bitmap.pixels.get() + static_cast<size_t>(y) * bitmap.stride;
    if (bitmap.bitsPerPixel == 16) {
        // Red takes the top 5 bits, green the middle 6, blue the low 5: blue 255, green 128, red 8
        // pack to 31 + 32 * 32 + 2048 = 3103, stored low byte first.
        const uint16_t v = static_cast<uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3);
        p[2 * x] = static_cast<uint8_t>(v);
        p[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    p += 4 * static_cast<size_t>(x);
    p[0] = bgr[0];
    p[1] = bgr[1];
    p[2] = bgr[2];
    p[3] = 0;
}

void LoadPixel(const Bitmap& bitmap, int x, int y, uint8_t* bgr) {
    const uint8_t* p = bitmap.pixels.get() + static_cast<size_t>(y) * bitmap.stride;
    if (bitmap.bitsPerPixel == 16) {
        const uint16_t v = static_cast<uint16_t>(p[2 * x] | p[2 * x + 1] << 8);
        bgr[0] = static_cast<uint8_t>((v & 0x1F) << 3);
        bgr[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
        bgr[2] = static_cast<uint8_t>((v >> 11) << 3);
        return;
    }
    p += 4 * static_cast<size_t>(x);
    bgr[0] = p[0];
    bgr[1] = p[1];
    bgr[2] = p[2];
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const DibHeader* info, uint32_t usage, uint32_t rop) {
    // pixels is null while the stock bitmap is selected, so a context that was given no bitmap
    // draws nothing.
    if (!IsLive(dc, DrawingObject::Kind::MemoryContext) || !dc->selected->pixels) return 0;
    if (!bits || !IsDib24(info) || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    if (srcWidth <= 0 || srcHeight <= 0 || destWidth == 0 || destHeight == 0) return 0;
    Bitmap& target = *dc->selected;
    const StretchAxis across = MakeAxis(xDest, destWidth, srcWidth, target.width);
    const StretchAxis down = MakeAxis(yDest, destHeight, srcHeight, target.height);
    // Past this point both ranges hold at least one step, so the size of columns cannot come out
    // negative.
    if (across.first >= across.last || down.first >= down.last) return 0;

    const int64_t imageWidth = info->biWidth;
    const int64_t imageHeight = std::llabs(info->biHeight);
    const bool bottomUp = info->biHeight > 0;
    const size_t stride = DibStride24(info->biWidth);
    const auto* image = static_cast<const uint8_t*>(bits);
    // Each destination column samples the same source column on every row.
    std::vector<int64_t> columns(static_cast<size_t>(across.last - across.first));
    for (int64_t i = across.first; i < across.last; ++i)
        columns[static_cast<size_t>(i - across.first)] = int64_t{xSrc} + across.Source(i);
    for (int64_t j = down.first; j < down.last; ++j) {
        // Source rows count from the top of the source rectangle; a bottom-up
        // image has its rectangle's origin at its lower left.
        const int64_t k = down.Source(j);
        // Stored row 0 of a bottom-up image is its lowest, so the rectangle's top row, k = 0, lies
        // at ySrc + srcHeight - 1.
        const int64_t row = bottomUp ? int64_t{ySrc} + srcHeight - 1 - k : int64_t{ySrc} + k;
        if (row < 0 || row >= imageHeight) continue;
        const uint8_t* line = image + static_cast<size_t>(row) * stride;
        for (int64_t i = across.first; i < across.last; ++i) {
            const int64_t column = columns[static_cast<size_t>(i - across.first)];
            if (column < 0 || column >= imageWidth) continue;
            StorePixel(target, static_cast<int>(across.At(i)), static_cast<int>(down.At(j)), line + 3 * column);
        }
    }
    // Counts the rows that fall inside the bitmap, including those skipped because their source
    // row lies outside the image.
    return static_cast<int>(down.last - down.first);
}

int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              const DibHeader* info, uint32_t usage) {
    const bool contextLive =
        IsLive(dc, DrawingObject::Kind::MemoryContext) || IsLive(dc, DrawingObject::Kind::ScreenContext);
    if (!contextLive || !IsLive(bitmap, DrawingObject::Kind::Bitmap)) return 0;
    if (!bits || !IsDib24(info) || usage != DIB_RGB_COLORS) return 0;
    if (info->biWidth != bitmap->width || std::llabs(info->biHeight) != bitmap->height) return 0;
    // Keeps height - startScan at 1 or more; the subtraction is unsigned and would wrap to a huge
    // count.
    if (startScan >= static_cast<uint32_t>(bitmap->height)) return 0;

    const uint32_t lines = std::min<uint32_t>(scanLines, bitmap->height - startScan);
    const bool bottomUp = info->biHeight > 0;
    const size_t stride = DibStride24(info->biWidth);
    auto* out = static_cast<uint8_t*>(bits);
    for (uint32_t n = 0; n < lines; ++n) {
        const uint32_t scan = startScan + n;
        // Scan 0 of a bottom-up copy is the bitmap's last row, as pixels are kept top row first.
        const int y = static_cast<int>(bottomUp ? bitmap->height - 1 - scan : scan);
        uint8_t* line = out + static_cast<size_t>(n) * stride;
        // Zeroes the padding up to the 32-bit boundary: a width of 3 uses 9 of 12 bytes and clears
        // 3.
        std::fill(line + 3 * static_cast<size_t>(bitmap->width), line + stride, uint8_t{0});
        for (int x = 0; x < bitmap->width; ++x) LoadPixel(*bitmap, x, y, line + 3 * static_cast<size_t>(x));
    }
    return static_cast<int>(lines);
}

}  // namespace platform
