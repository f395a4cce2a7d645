// The BMP image: headers, then the picture drawn into the fitted rectangle.
#include <cstring>

#include "decode/video_decoder.h"
#include "platform/drawing_gdi.h"
#include "preview/preview_buffer.h"
#include "preview/preview_builder.h"

namespace {

// The file's record, field by field into the drawing layer's own.
platform::DibHeader DibOf(const BITMAPINFOHEADER& h) {
    return {h.biSize,        h.biWidth,         h.biHeight,        h.biPlanes,  h.biBitCount,     h.biCompression,
            h.biSizeImage,   h.biXPelsPerMeter, h.biYPelsPerMeter, h.biClrUsed, h.biClrImportant};
}

}  // namespace

int PreviewBuilder::Compose(VideoDecoder* decoder, uint8_t** data, int* size) {
    int written = 0;
    const int result = ComposeInto(decoder, kWidth, kHeight, g_pPreviewBuffer, &written);
    if (result != 0) return result;
    *data = g_pPreviewBuffer;
    *size = written;
    return 0;
}

int PreviewBuilder::ComposeInto(VideoDecoder* decoder, int width, int height, uint8_t* image, int* size) {
    if (!decoder) return -1;
    AVFrame* picture = decoder->RenderNextFrame(false).picture;
    if (!picture || !picture->data[0] || !image) return -2;

    // Built aligned here and copied: in the image the info header starts at
    // byte 14.
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows of whole 4-byte words; for 160 x 120, width x height x 3.
    info.biSizeImage = static_cast<uint32_t>(BmpFileSize(width, height) - kPixelOffset);
    std::memcpy(image + sizeof(BITMAPFILEHEADER), &info, sizeof(info));

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = kPixelOffset;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::memcpy(image, &file, sizeof(file));

    const int result = ScaleToPreview(decoder, picture, &info, image + file.bfOffBits);
    if (result != 0) return result;
    *size = static_cast<int>(info.biSizeImage + file.bfOffBits);
    return 0;
}

int PreviewBuilder::ScaleToPreview(VideoDecoder* decoder, AVFrame* picture, BITMAPINFOHEADER* info,
                                   uint8_t* pixels) {
    if (!picture || !picture->data[0] || !decoder || !info || !pixels) return -1;
    const BITMAPINFOHEADER* header = decoder->GetHeader();
    if (!header) return -2;

    using namespace platform;
    const DibHeader source = DibOf(*header);
    const DibHeader target = DibOf(*info);
    int lines = 0;
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    // In the display's own format, so the picture passes through its precision.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, target.biWidth, target.biHeight) : nullptr;
    if (bitmap && SelectObject(memory, bitmap) && SetStretchBltMode(memory, COLORONCOLOR)) {
        // The decoder's rows run top first under a positive height; drawing
        // upward from the bottom edge stands the picture upright. The bands
        // outside the rectangle keep the fresh bitmap's black.
        StretchDIBits(memory, m_fitRect.left, m_fitRect.bottom, m_fitRect.right - m_fitRect.left,
                      -(m_fitRect.bottom - m_fitRect.top), 0, 0, source.biWidth, source.biHeight, picture->data[0],
                      &source, DIB_RGB_COLORS, SRCCOPY);
        lines = GetDIBits(memory, bitmap, 0, target.biHeight, pixels, &target, DIB_RGB_COLORS);
    }
    // The context goes first, so that the bitmap is no longer selected.
    if (memory) DeleteDC(memory);
    if (bitmap) DeleteObject(bitmap);
    if (screen) ReleaseDC(nullptr, screen);
    return lines > 0 ? 0 : -3;
}
