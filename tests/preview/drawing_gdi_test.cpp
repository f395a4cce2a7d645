/*
 * Checks the drawing calls of platform/drawing_gdi.h from both sides: the pixels they produce and
 * the handles they count. Most pixel tests build a source picture in a Dib, draw it into the
 * bitmap of a Canvas, read that bitmap back into a second Dib and compare colours by position, so
 * a wrong offset, flip or sample shows up as another pixel's colour. Other tests call the
 * functions directly to see what they refuse and what they return. Display depth, forced creation
 * failures and the count of live objects outlast a single test, so the Drawing fixture resets the
 * first two and checks the third after each one.
 */
#include "platform/drawing_gdi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace platform;
using Bgr = std::array<uint8_t, 3>;

// A 24-bit DIB held in memory; Set and At take picture coordinates (y from
// the top) whichever way the rows are stored.
struct Dib {
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16, 3
    // take 9 and are stored in 12. A negative biHeight is what marks the rows as stored top first,
    // and Row relies on that sign.
    Dib(int w, int h, bool bottomUp = true) : width(w), height(h), stride((w * 3 + 3) / 4 * 4) {
        info.biSize = sizeof(DibHeader);
        info.biWidth = w;
        info.biHeight = bottomUp ? h : -h;
        info.biPlanes = 1;
        info.biBitCount = 24;
        info.biCompression = kDibRgb;
        bytes.assign(static_cast<size_t>(stride) * h, 0);
    }
    // In a bottom-up picture of height 4, picture row 0 is the last stored row, 3; top-down, it is
    // stored row 0.
    uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(info.biHeight > 0 ? height - 1 - y : y) * stride; }
    void Set(int x, int y, Bgr c) { std::copy(c.begin(), c.end(), Row(y) + 3 * x); }
    Bgr At(int x, int y) {
        const uint8_t* p = Row(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    int width, height, stride;
    DibHeader info{};
    std::vector<uint8_t> bytes;
};

// A distinct colour for every pixel position.
Bgr ColourOf(int x, int y) { return {static_cast<uint8_t>(10 + x), static_cast<uint8_t>(100 + y), 200}; }

// Colours stay distinct only while 10 + x and 100 + y fit in a byte, so a pattern may be at most
// 246 wide and 156 high.
Dib Pattern(int w, int h, bool bottomUp = true) {
    Dib dib(w, h, bottomUp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dib.Set(x, y, ColourOf(x, y));
    return dib;
}

// A memory context with a bitmap selected, compatible with the screen, and
// everything given back at the end.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h) {
        screen = GetDC(nullptr);
        memory = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        // The bitmap that was selected before is kept so that a test can select it back; the
        // destructor does not need it.
        stock = SelectObject(memory, bitmap);
    }
    // The context goes first, because a bitmap that is still selected cannot be deleted. A test
    // that deletes the bitmap itself must put a new one in its place, or the expectations here
    // fail.
    ~Canvas() {
        EXPECT_TRUE(DeleteDC(memory));
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    }
    // Draws the whole source and returns the number of rows that landed inside the bitmap, which
    // clipping can make smaller than h.
    int Draw(int x, int y, int w, int h, Dib& src) {
        return StretchDIBits(memory, x, y, w, h, 0, 0, src.width, src.height, src.bytes.data(), &src.info,
                             DIB_RGB_COLORS, SRCCOPY);
    }
    Dib Read() {
        Dib out(width, height);
        // Fills the buffer with a value other than zero, so that black pixels and zeroed row
        // padding must come from GetDIBits and not from the Dib's own initial zeros.
        std::fill(out.bytes.begin(), out.bytes.end(), 0xAB);
        EXPECT_EQ(GetDIBits(memory, bitmap, 0, height, out.bytes.data(), &out.info, DIB_RGB_COLORS), height);
        return out;
    }
    int width, height;
    HDC screen, memory;
    HBITMAP bitmap, stock;
};

class Drawing : public ::testing::Test {
protected:
    // Runs after the test body's locals are destroyed, so a Canvas has already given back its
    // three objects when the count is checked.
    void TearDown() override {
        SetDisplayBitsPerPixel(32);
        FailDrawingObjectCreation(0);
        EXPECT_EQ(LiveDrawingObjects(), 0);
    }
};

TEST_F(Drawing, ObjectsAreCountedUntilGivenBackInTheRightWay) {
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(1)), nullptr);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 4);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(bitmap, nullptr);
    // The screen context, the memory context and the bitmap. The stock bitmap is not counted: the
    // total reaches 0 below although nothing has deleted it.
    EXPECT_EQ(LiveDrawingObjects(), 3);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 4), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 8, 4), nullptr);

    EXPECT_EQ(SelectObject(screen, bitmap), nullptr) << "only memory contexts hold bitmaps";
    HBITMAP stock = SelectObject(memory, bitmap);
    ASSERT_NE(stock, nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "a bitmap is selected into one context at a time";
    EXPECT_TRUE(DeleteDC(other));

    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    EXPECT_FALSE(DeleteDC(screen)) << "a screen context is released, not deleted";
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
    EXPECT_EQ(SetStretchBltMode(memory, 4), 0);
    EXPECT_EQ(SetStretchBltMode(memory, COLORONCOLOR), COLORONCOLOR);

    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(bitmap)) << "deleting the context let go of it";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(LiveDrawingObjects(), 0);

    // Given back twice: refused, not freed twice.
    EXPECT_FALSE(DeleteDC(memory));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    EXPECT_TRUE(DeleteObject(stock)) << "stock objects may be deleted and stay";
}

TEST_F(Drawing, SelectingBackTheStockBitmapFreesTheOther) {
    Canvas canvas(4, 4);
    // Selecting returns the bitmap that was held until then, and from that moment it can be
    // deleted.
    EXPECT_EQ(SelectObject(canvas.memory, canvas.stock), canvas.bitmap);
    EXPECT_TRUE(DeleteObject(canvas.bitmap));
    // The new bitmap takes over the member so that the destructor deletes a live one.
    canvas.bitmap = CreateCompatibleBitmap(canvas.screen, 4, 4);
    SelectObject(canvas.memory, canvas.bitmap);
    Dib src = Pattern(4, 4);
    EXPECT_EQ(canvas.Draw(0, 0, 4, 4, src), 4);
}

TEST_F(Drawing, FreshBitmapIsBlack) {
    Canvas canvas(5, 3);
    Dib out = canvas.Read();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out.At(x, y), (Bgr{0, 0, 0})) << x << "," << y;
        // Row fill bytes (5 x 3 = 15, stored in 16) are zeroed too.
        EXPECT_EQ(out.Row(y)[15], 0);
    }
}

TEST_F(Drawing, UnscaledCopyKeepsEveryPixelAndOrientation) {
    for (bool bottomUp : {true, false}) {
        Canvas canvas(6, 4);
        Dib src = Pattern(6, 4, bottomUp);
        EXPECT_EQ(canvas.Draw(0, 0, 6, 4, src), 4);
        Dib out = canvas.Read();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(out.At(x, y), ColourOf(x, y)) << bottomUp << " " << x << "," << y;
    }
}

TEST_F(Drawing, NegativeExtentsMirrorAndCoverTheSpanBelowTheOrigin) {
    Canvas canvas(6, 6);
    Dib src = Pattern(4, 3);
    // Rows 5 down to 3 and columns 1 to 4, upside down.
    EXPECT_EQ(canvas.Draw(1, 6, 4, -3, src), 3);
    Dib out = canvas.Read();
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 3;
            // Source row 0 lands on the lowest row: y = 5 shows source row 0 and y = 3 shows
            // source row 2. Everything outside the span must still be black.
            const Bgr expected = inside ? ColourOf(x - 1, 5 - y) : Bgr{0, 0, 0};
            EXPECT_EQ(out.At(x, y), expected) << x << "," << y;
        }
    }
    Canvas flipped(4, 1);
    Dib row = Pattern(4, 1);
    // Origin 4 with width -4 covers columns 3 down to 0, so column 0 shows source column 3.
    flipped.Draw(4, 0, -4, 1, row);
    Dib back = flipped.Read();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(back.At(x, 0), ColourOf(3 - x, 0));
}

TEST_F(Drawing, StretchSamplesTheNearestSourcePixel) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    } cases[] = {{2, 2, 4, 4}, {4, 4, 2, 2}, {3, 2, 7, 5}, {7, 5, 3, 2}, {5, 1, 5, 3}, {2, 1, 3, 1}, {144, 1, 146, 1}};
    for (const Case& c : cases) {
        Canvas canvas(c.dstW, c.dstH);
        Dib src = Pattern(c.srcW, c.srcH);
        canvas.Draw(0, 0, c.dstW, c.dstH, src);
        Dib out = canvas.Read();
        for (int y = 0; y < c.dstH; ++y) {
            for (int x = 0; x < c.dstW; ++x) {
                // The source pixel under the destination pixel's centre; a
                // centre on the border of two, when enlarging, takes the first.
                auto nearest = [](int d, int src, int dst) { return ((2 * d + 1) * src - (dst >= src)) / (2 * dst); };
                // From 2 to 3 pixels, the centre of pixel 1 falls on the border: (3 * 2 - 1) / 6
                // gives 0, where 6 / 6 would give 1. From 144 to 146 the same happens at pixel 36,
                // where 73 * 144 / 292 is exactly 36 and the subtraction makes it 35. From 4 to 2
                // nothing is subtracted, and source pixels 1 and 3 are taken.
                const int sx = nearest(x, c.srcW, c.dstW);
                const int sy = nearest(y, c.srcH, c.dstH);
                EXPECT_EQ(out.At(x, y), ColourOf(sx, sy))
                    << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Drawing, DrawingIsClippedToTheBitmap) {
    Canvas canvas(4, 4);
    Dib src = Pattern(4, 4);
    EXPECT_EQ(canvas.Draw(-2, 1, 4, 4, src), 3) << "rows 1 to 3 land inside";
    Dib out = canvas.Read();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Two columns are cut off at the left, so column 0 shows source column 2; source row 3
            // would fall on row 4 and is lost.
            const Bgr expected = (x < 2 && y >= 1) ? ColourOf(x + 2, y - 1) : Bgr{0, 0, 0};
            EXPECT_EQ(out.At(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(canvas.Draw(4, 0, 4, 4, src), 0) << "entirely outside";
    // A negative height starts one row above the origin, so the span runs from row -2 up to row
    // -100001.
    EXPECT_EQ(canvas.Draw(0, -1, 4, -100000, src), 0) << "mirrored span wholly above the bitmap";
    EXPECT_EQ(canvas.Draw(0, 0, 4, 0, src), 0) << "empty destination";
}

TEST_F(Drawing, RefusesWhatItCannotDraw) {
    Canvas canvas(4, 4);
    Dib src = Pattern(4, 4);
    // Each call below departs in one argument from a draw that would succeed, so a result of 0 can
    // be put down to that argument.
    auto draw = [&](HDC dc, const DibHeader& info, uint32_t usage, uint32_t rop, const void* bits) {
        return StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, bits, &info, usage, rop);
    };
    DibHeader bits32 = src.info;
    bits32.biBitCount = 32;
    DibHeader compressed = src.info;
    compressed.biCompression = 1;
    DibHeader noHeight = src.info;
    noHeight.biHeight = 0;
    EXPECT_EQ(draw(canvas.memory, bits32, DIB_RGB_COLORS, SRCCOPY, src.bytes.data()), 0);
    EXPECT_EQ(draw(canvas.memory, compressed, DIB_RGB_COLORS, SRCCOPY, src.bytes.data()), 0);
    EXPECT_EQ(draw(canvas.memory, noHeight, DIB_RGB_COLORS, SRCCOPY, src.bytes.data()), 0);
    EXPECT_EQ(draw(canvas.memory, src.info, 1, SRCCOPY, src.bytes.data()), 0);
    EXPECT_EQ(draw(canvas.memory, src.info, DIB_RGB_COLORS, 0x00EE0086, src.bytes.data()), 0);
    EXPECT_EQ(draw(canvas.memory, src.info, DIB_RGB_COLORS, SRCCOPY, nullptr), 0);
    EXPECT_EQ(draw(canvas.screen, src.info, DIB_RGB_COLORS, SRCCOPY, src.bytes.data()), 0);
    HDC bare = CreateCompatibleDC(canvas.screen);
    EXPECT_EQ(draw(bare, src.info, DIB_RGB_COLORS, SRCCOPY, src.bytes.data()), 0) << "only the stock bitmap";
    EXPECT_TRUE(DeleteDC(bare));

    // The header's width must match the bitmap's, 4 here.
    Dib wrongWidth(5, 4);
    EXPECT_EQ(GetDIBits(canvas.memory, canvas.bitmap, 0, 4, wrongWidth.bytes.data(), &wrongWidth.info, 0), 0);
    Dib out(4, 4);
    // Scan lines are numbered 0 to 3, so a start of 4 is already past the end.
    EXPECT_EQ(GetDIBits(canvas.memory, canvas.bitmap, 4, 1, out.bytes.data(), &out.info, 0), 0);
    EXPECT_EQ(GetDIBits(canvas.memory, canvas.bitmap, 0, 4, nullptr, &out.info, 0), 0);
    EXPECT_EQ(GetDIBits(canvas.memory, canvas.stock, 0, 4, out.bytes.data(), &out.info, 0), 0);
}

TEST_F(Drawing, ReadsBackPartOfTheScanLines) {
    Canvas canvas(3, 5);
    Dib src = Pattern(3, 5);
    canvas.Draw(0, 0, 3, 5, src);
    Dib out(3, 5);
    // Scan lines count from the bottom: 3 and 4 are picture rows 1 and 0,
    // and only two of the asked-for four exist.
    EXPECT_EQ(GetDIBits(canvas.memory, canvas.bitmap, 3, 4, out.bytes.data(), &out.info, DIB_RGB_COLORS), 2);
    // The lines are written from the start of the buffer, not at their place in the full picture,
    // so they are read by raw offset; At would look for row 1 at stored row 3.
    const uint8_t* first = out.bytes.data();
    EXPECT_EQ((Bgr{first[0], first[1], first[2]}), ColourOf(0, 1));
    const uint8_t* second = out.bytes.data() + out.stride;
    EXPECT_EQ((Bgr{second[0], second[1], second[2]}), ColourOf(0, 0));
}

TEST_F(Drawing, SixteenBitDisplayKeepsFiveSixFiveBits) {
    EXPECT_FALSE(SetDisplayBitsPerPixel(24));
    // The depth must be set before the Canvas is made, since its bitmap takes its format from the
    // screen context.
    ASSERT_TRUE(SetDisplayBitsPerPixel(16));
    EXPECT_EQ(DisplayBitsPerPixel(), 16);
    Canvas canvas(2, 1);
    Dib src(2, 1);
    src.Set(0, 0, {0xC9, 0x9B, 0x37});
    src.Set(1, 0, {0xFF, 0xFF, 0xFF});
    canvas.Draw(0, 0, 2, 1, src);
    Dib out = canvas.Read();
    // Blue and red keep their top five bits and green its top six, with the rest read back as
    // zero: 0xC9 becomes 0xC8, 0x9B becomes 0x98 and 0x37 becomes 0x30. White therefore comes back
    // as F8, FC, F8.
    EXPECT_EQ(out.At(0, 0), (Bgr{0xC8, 0x98, 0x30}));
    EXPECT_EQ(out.At(1, 0), (Bgr{0xF8, 0xFC, 0xF8}));

    // A context obtained after the display went back to 32 bits is exact.
    SetDisplayBitsPerPixel(32);
    Canvas exact(2, 1);
    exact.Draw(0, 0, 2, 1, src);
    EXPECT_EQ(exact.Read().At(0, 0), (Bgr{0xC9, 0x9B, 0x37}));
}

TEST_F(Drawing, RefusedCreationLeavesNothingBehind) {
    for (int nth = 1; nth <= 3; ++nth) {
        // The nth creation from here on is refused. With nth = 2 the screen context is made, the
        // memory context is not and the bitmap is never asked for, which leaves one live object,
        // nth - 1.
        FailDrawingObjectCreation(nth);
        HDC screen = GetDC(nullptr);
        HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
        HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, 4, 4) : nullptr;
        EXPECT_EQ(screen == nullptr, nth == 1);
        EXPECT_EQ(memory == nullptr, nth <= 2);
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(LiveDrawingObjects(), nth - 1);
        if (memory) DeleteDC(memory);
        if (screen) ReleaseDC(nullptr, screen);
    }
    // Zero turns the refusal off, so the next creation succeeds.
    FailDrawingObjectCreation(0);
    HDC screen = GetDC(nullptr);
    EXPECT_NE(screen, nullptr);
    ReleaseDC(nullptr, screen);
}

}  // namespace
