// Contexts and bitmaps: making them, checking handles, giving them back.
#include <atomic>
#include <mutex>
#include <new>

#include "platform/drawing_surface.h"

namespace platform {

namespace {

std::atomic<int> g_displayBitsPerPixel{32};
std::atomic<int> g_failCountdown{0};

// Guards the list's head, the objects' prev and next links and the count, so the count agrees with
// the list whenever the lock is free.
std::mutex g_listMutex;
DrawingObject* g_pFirstLive = nullptr;
int g_liveCount = 0;

// What a new memory context holds before anything else is selected. Stock
// objects are never counted, never deleted and never written.
Bitmap& StockBitmap() {
    static Bitmap stock = [] {
        Bitmap b;
        b.width = 1;
        b.height = 1;
        return b;
    }();
    return stock;
}

// Takes one from the countdown per creation and refuses the one that takes it from 1 to 0. With 2
// set, the first creation passes (2 to 1), the second is refused, and later ones find 0 and pass.
// The exchange retries when another thread got in between, so no two creations use up the same
// step.
bool CreationRefused() {
    int remaining = g_failCountdown.load();
    while (remaining > 0) {
        if (g_failCountdown.compare_exchange_weak(remaining, remaining - 1)) return remaining == 1;
    }
    return false;
}

// Puts object at the head; its prev is still null from construction, which Unlink reads as being
// first.
void Link(DrawingObject* object) {
    std::lock_guard<std::mutex> hold(g_listMutex);
    object->next = g_pFirstLive;
    if (g_pFirstLive) g_pFirstLive->prev = object;
    g_pFirstLive = object;
    ++g_liveCount;
}

// Unlinks object if it is live and of that kind; false otherwise, so a
// handle given back twice is refused rather than freed twice.
bool Unlink(DrawingObject* object, DrawingObject::Kind kind) {
    std::lock_guard<std::mutex> hold(g_listMutex);
    // Looks for the address alone and reads kind only from an object found in the list, so a stale
    // handle is never dereferenced.
    DrawingObject* p = g_pFirstLive;
    while (p && p != object) p = p->next;
    if (!p || p->kind != kind) return false;
    if (p->prev) p->prev->next = p->next;
    else g_pFirstLive = p->next;
    if (p->next) p->next->prev = p->prev;
    --g_liveCount;
    return true;
}

HDC NewContext(DrawingObject::Kind kind, int bitsPerPixel) {
    if (CreationRefused()) return nullptr;
    auto* dc = new (std::nothrow) DeviceContext(kind);
    if (!dc) return nullptr;
    dc->bitsPerPixel = bitsPerPixel;
    // A screen context keeps selected null, which is why the calls that use selected check for a
    // memory context first.
    if (kind == DrawingObject::Kind::MemoryContext) dc->selected = &StockBitmap();
    Link(dc);
    return dc;
}

bool IsContext(HDC dc) {
    return IsLive(dc, DrawingObject::Kind::ScreenContext) || IsLive(dc, DrawingObject::Kind::MemoryContext);
}

}  // namespace

bool IsLive(const DrawingObject* object, DrawingObject::Kind kind) {
    if (!object) return false;
    std::lock_guard<std::mutex> hold(g_listMutex);
    for (const DrawingObject* p = g_pFirstLive; p; p = p->next) {
        if (p == object) return p->kind == kind;
    }
    return false;
}

bool SetDisplayBitsPerPixel(int bitsPerPixel) {
    if (bitsPerPixel != 32 && bitsPerPixel != 16) return false;
    g_displayBitsPerPixel = bitsPerPixel;
    return true;
}

int DisplayBitsPerPixel() { return g_displayBitsPerPixel; }

HDC GetDC(HWND window) {
    if (window) return nullptr;
    return NewContext(DrawingObject::Kind::ScreenContext, g_displayBitsPerPixel);
}

int ReleaseDC(HWND window, HDC dc) {
    if (window || !Unlink(dc, DrawingObject::Kind::ScreenContext)) return 0;
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    if (dc && !IsContext(dc)) return nullptr;
    return NewContext(DrawingObject::Kind::MemoryContext, dc ? dc->bitsPerPixel : g_displayBitsPerPixel.load());
}

bool DeleteDC(HDC dc) {
    if (!Unlink(dc, DrawingObject::Kind::MemoryContext)) return false;
    // The bitmap outlives the context; with selectedInto still set, DeleteObject would keep
    // refusing it and no other context could take it.
    if (dc->selected != &StockBitmap()) dc->selected->selectedInto = nullptr;
    delete dc;
    return true;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // CreationRefused stands last, so a call with bad arguments uses up no step of the countdown.
    if (!IsContext(dc) || width <= 0 || height <= 0 || CreationRefused()) return nullptr;
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = dc->bitsPerPixel;
    bitmap->stride = static_cast<size_t>(width) * (dc->bitsPerPixel / 8);
    // Zero-filled, which is black in both formats.
    bitmap->pixels.reset(new (std::nothrow) uint8_t[bitmap->stride * static_cast<size_t>(height)]());
    // Not linked yet, so a plain delete is enough and the live count never saw it.
    if (!bitmap->pixels) {
        delete bitmap;
        return nullptr;
    }
    Link(bitmap);
    return bitmap;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    if (!IsLive(dc, DrawingObject::Kind::MemoryContext)) return nullptr;
    const bool stock = bitmap == &StockBitmap();
    if (!stock && !IsLive(bitmap, DrawingObject::Kind::Bitmap)) return nullptr;
    if (!stock && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
    Bitmap* previous = dc->selected;
    // The old bitmap is let go before the new one is marked: selecting the bitmap already selected
    // clears the mark and sets it again, where the other order would leave it unmarked and
    // deletable.
    if (previous != &StockBitmap()) previous->selectedInto = nullptr;
    if (!stock) bitmap->selectedInto = dc;
    dc->selected = bitmap;
    return previous;
}

bool DeleteObject(HBITMAP bitmap) {
    // SelectObject can hand this one out as the previous bitmap; it has static storage, so giving
    // it back succeeds and does nothing.
    if (bitmap == &StockBitmap()) return true;
    if (!IsLive(bitmap, DrawingObject::Kind::Bitmap) || bitmap->selectedInto) return false;
    if (!Unlink(bitmap, DrawingObject::Kind::Bitmap)) return false;
    delete bitmap;
    return true;
}

int SetStretchBltMode(HDC dc, int mode) {
    if (!IsContext(dc) || mode != COLORONCOLOR) return 0;
    return COLORONCOLOR;
}

int LiveDrawingObjects() {
    std::lock_guard<std::mutex> hold(g_listMutex);
    return g_liveCount;
}

void FailDrawingObjectCreation(int nth) { g_failCountdown = nth > 0 ? nth : 0; }

}  // namespace platform
