#pragma once
// What the drawing layer's handles point at; shared by its own files only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/drawing_gdi.h"

namespace platform {

// Live objects are linked into one process-wide list, so a handle can be
// checked before use and given back only once, without any allocation of
// the list's own.
struct DrawingObject {
    enum class Kind { ScreenContext, MemoryContext, Bitmap };
    explicit DrawingObject(Kind k) : kind(k) {}
    Kind kind;
    DrawingObject* prev = nullptr;
    DrawingObject* next = nullptr;
};

struct Bitmap : DrawingObject {
    Bitmap() : DrawingObject(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    size_t stride = 0;                  // bytes per row; rows run top first
    std::unique_ptr<uint8_t[]> pixels;  // null for the stock bitmap
    DeviceContext* selectedInto = nullptr;
};

struct DeviceContext : DrawingObject {
    explicit DeviceContext(Kind k) : DrawingObject(k) {}
    int bitsPerPixel = 32;
    Bitmap* selected = nullptr;
};

// True when object is live and of that kind. Handles are checked under the
// list's lock, but an object is used by one thread at a time, as in GDI.
bool IsLive(const DrawingObject* object, DrawingObject::Kind kind);

// Stores blue, green, red at (x, y) of bitmap in its own format, and reads a
// pixel back as blue, green, red; 16-bit pixels come back with their low bits
// zero, as the display would give them.
void StorePixel(Bitmap& bitmap, int x, int y, const uint8_t* bgr);
void LoadPixel(const Bitmap& bitmap, int x, int y, uint8_t* bgr);

// Bytes per row of a 24-bit DIB: whole 32-bit words.
inline size_t DibStride24(int width) { return (static_cast<size_t>(width) * 24 + 31) / 32 * 4; }

}  // namespace platform
