// The drawing layer over GDI itself. Handles are GDI's own; the layer only
// counts what it hands out, and can refuse a creation, for tests of the
// callers' paths.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/drawing_gdi.h"

namespace platform {

static_assert(sizeof(DibHeader) == sizeof(BITMAPINFOHEADER));

namespace {

std::atomic<int> g_live{0};
std::atomic<int> g_failAt{0};

// True when this creation is to be refused.
bool RefuseCreation() {
    int at = g_failAt.load();
    while (at > 0 && !g_failAt.compare_exchange_weak(at, at - 1)) {
    }
    return at == 1;
}

template <typename Handle>
Handle Counted(Handle handle) {
    if (handle) ++g_live;
    return handle;
}

::HDC Native(HDC dc) { return reinterpret_cast<::HDC>(dc); }
::HBITMAP Native(HBITMAP bitmap) { return reinterpret_cast<::HBITMAP>(bitmap); }

}  // namespace

bool SetDisplayBitsPerPixel(int bitsPerPixel) { return bitsPerPixel == DisplayBitsPerPixel(); }

int DisplayBitsPerPixel() {
    ::HDC screen = ::GetDC(nullptr);
    if (!screen) return 0;
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    return bits;
}

HDC GetDC(HWND window) {
    if (RefuseCreation()) return nullptr;
    return reinterpret_cast<HDC>(Counted(::GetDC(static_cast<::HWND>(window))));
}

int ReleaseDC(HWND window, HDC dc) {
    const int released = ::ReleaseDC(static_cast<::HWND>(window), Native(dc));
    if (released == 1) --g_live;
    return released;
}

HDC CreateCompatibleDC(HDC dc) {
    if (RefuseCreation()) return nullptr;
    return reinterpret_cast<HDC>(Counted(::CreateCompatibleDC(Native(dc))));
}

bool DeleteDC(HDC dc) {
    const bool deleted = ::DeleteDC(Native(dc));
    if (deleted) --g_live;
    return deleted;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (width <= 0 || height <= 0 || RefuseCreation()) return nullptr;
    return reinterpret_cast<HBITMAP>(Counted(::CreateCompatibleBitmap(Native(dc), width, height)));
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(::SelectObject(Native(dc), Native(bitmap)));
}

bool DeleteObject(HBITMAP bitmap) {
    const bool deleted = ::DeleteObject(Native(bitmap));
    if (deleted) --g_live;
    return deleted;
}

int SetStretchBltMode(HDC dc, int mode) { return ::SetStretchBltMode(Native(dc), mode); }

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const DibHeader* info, uint32_t usage, uint32_t rop) {
    // GDI mirrors a negative extent about the origin pixel itself (x + width
    // + 1 up to x); this layer's callers expect x + width up to x - 1.
    if (destWidth < 0) --xDest;
    if (destHeight < 0) --yDest;
    return ::StretchDIBits(Native(dc), xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits,
                           reinterpret_cast<const BITMAPINFO*>(info), usage, rop);
}

int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits, const DibHeader* info,
              uint32_t usage) {
    if (!info) return 0;
    // GDI may write into the record it is given; the caller's stays as it is.
    BITMAPINFO copy{};
    static_assert(sizeof(copy.bmiHeader) == sizeof(*info));
    std::memcpy(&copy.bmiHeader, info, sizeof(copy.bmiHeader));
    return ::GetDIBits(Native(dc), Native(bitmap), startScan, scanLines, bits, &copy, usage);
}

int LiveDrawingObjects() { return g_live.load(); }

void FailDrawingObjectCreation(int nth) { g_failAt = nth; }

}  // namespace platform
