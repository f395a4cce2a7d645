#pragma once
// Stands in for the few GDI calls that scale a picture into a bitmap and read
// it back: a screen device context, memory contexts and bitmaps compatible
// with it, StretchDIBits from a 24-bit DIB and GetDIBits into one. Bitmaps
// are kept in the display's format, so what comes back carries only that
// format's precision. Every object is counted until it is given back.
#include <cstddef>
#include <cstdint>

namespace platform {

// A DIB's header, laid out as BITMAPINFOHEADER.
struct DibHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(DibHeader) == 40 && offsetof(DibHeader, biWidth) == 4 && offsetof(DibHeader, biPlanes) == 12 &&
              offsetof(DibHeader, biBitCount) == 14 && offsetof(DibHeader, biSizeImage) == 20 &&
              offsetof(DibHeader, biClrImportant) == 36);

constexpr uint32_t kDibRgb = 0;  // BI_RGB: uncompressed

struct DeviceContext;
struct Bitmap;
using HDC = DeviceContext*;
using HBITMAP = Bitmap*;
using HWND = void*;

#ifndef _WINGDI_  // <windows.h> has them as macros
constexpr int COLORONCOLOR = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;
#endif

// The display's pixel format, 32 bits per pixel unless told otherwise. Only 32
// and 16 (5-6-5) are known; any other value is refused with false. It applies
// to contexts obtained afterwards.
bool SetDisplayBitsPerPixel(int bitsPerPixel);
int DisplayBitsPerPixel();

// The screen's context; window must be null (there are no windows here). Null
// when it cannot be made. Give it back with ReleaseDC.
HDC GetDC(HWND window);
// 1 when dc was a screen context obtained by GetDC, 0 otherwise.
int ReleaseDC(HWND window, HDC dc);

// A memory context in dc's format (the screen's when dc is null), holding a
// 1 x 1 stock bitmap until another is selected. Give it back with DeleteDC,
// which also lets go of the bitmap selected into it.
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);

// A width x height bitmap in dc's format, black. Null for a size of 0 or less
// or when it cannot be made.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Selects bitmap into the memory context dc and returns the one it replaces;
// null on failure (a screen context, or a bitmap selected elsewhere).
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
// False while the bitmap is selected into a context, or for no bitmap.
bool DeleteObject(HBITMAP bitmap);

// COLORONCOLOR (nearest pixel, the one mode there is) gives the previous
// mode; any other mode is refused with 0.
int SetStretchBltMode(HDC dc, int mode);

// Draws the source rectangle of a 24-bit BI_RGB DIB (bottom-up for a positive
// biHeight, with its origin at the lower left; top-down otherwise) into the
// destination rectangle of the bitmap selected into dc, one nearest source
// pixel per destination pixel. A negative destination extent mirrors along
// that axis, covering the pixels from x + width up to x - 1. Pixels outside
// the bitmap or outside the source image are left alone. Returns the
// destination rows written, 0 when nothing was drawn or the call is refused.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const DibHeader* info, uint32_t usage, uint32_t rop);

// Copies scan lines [startScan, startScan + scanLines) of bitmap into bits as
// a 24-bit BI_RGB DIB of info's width (which must be the bitmap's) and height
// (bottom-up when positive, counting scan lines from the bottom). Returns the
// lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              const DibHeader* info, uint32_t usage);

// Contexts and bitmaps obtained and not yet given back, in the whole process.
int LiveDrawingObjects();

// For tests of the callers' failure paths: the nth context or bitmap made from
// now on (1 = the next) is refused as if out of memory. 0 refuses none.
void FailDrawingObjectCreation(int nth);

}  // namespace platform
