#pragma once
// Makes the 160 x 120 24-bit BMP thumbnail of a media source's first video
// stream: one early picture, letterboxed between black bands, written as a
// complete BMP file image into one process-wide buffer. The same picture can
// also be had at its displayed shape with a long side of a given size, in a
// BMP file image of the caller's.
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "api/media_source.h"
#include "api/media_types.h"

class VideoDecoder;

class PreviewBuilder {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    static constexpr int kBufferSize = 1048576;
    // File header, info header, then 120 bottom-up rows of 480 bytes.
    static constexpr int kPixelOffset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    static constexpr int kImageSize = kWidth * kHeight * 3;
    static constexpr int kFileSize = kPixelOffset + kImageSize;
    // A thumbnail needs the header, the index and the first pictures: far
    // less than this, even for hours of high-rate video. A source that has
    // given this much without a picture (a huge file whose header walk never
    // ends) is given up on, in a fraction of a second at a disk's speed.
    static constexpr int64_t kReadLimit = int64_t{64} << 20;
    // The largest long side BuildPicture makes: 8192 x 8192 pixels are 192 MiB.
    static constexpr int kMaxLongSide = 8192;

    // The first builder of the process allocates the preview buffer; a later
    // one tries again if that failed.
    PreviewBuilder();
    PreviewBuilder(const PreviewBuilder&) = delete;
    PreviewBuilder& operator=(const PreviewBuilder&) = delete;

    // 0 with *data at the preview buffer and *size = kFileSize; otherwise
    // -1 missing argument or no preview buffer, -2 the container did not
    // open, -3 it lists no stream, -4 no video stream, -5 the input ended
    // before a picture was decoded, -6 the picture could not be composed.
    // *data and *size are written only on success. The source stays the
    // caller's, positioned wherever reading stopped.
    int Build(IMediaSource* source, uint8_t** data, int* size);
    // The same picture, chosen and decoded the same way, at its displayed
    // shape with longSide pixels along its longer side and no bands, as a
    // complete 24-bit BMP file image in *image. The codes of Build; -1 also
    // for a longSide outside 1 to kMaxLongSide. *image is written only on
    // success.
    int BuildPicture(IMediaSource* source, int longSide, std::vector<uint8_t>* image);
    // Centres the largest rectangle of the source's aspect ratio that fits a
    // boxW x boxH box; keeps the last rectangle for a size of 0 or less.
    void FitRect(int srcW, int srcH, int boxW, int boxH);
    // Writes both headers and the picture that the decoder converts next into
    // the preview buffer. 0, or -1 no decoder, -2 no picture or no buffer,
    // else the result of ScaleToPreview.
    int Compose(VideoDecoder* decoder, uint8_t** data, int* size);
    // Draws the decoder's output picture into the fitted rectangle of a black
    // bitmap of info's size and reads that back into pixels in info's format.
    // 0, or -1 missing argument, -2 no output header, -3 no line read back.
    int ScaleToPreview(VideoDecoder* decoder, AVFrame* picture, BITMAPINFOHEADER* info, uint8_t* pixels);

    const RECT& GetFitRect() const { return m_fitRect; }

private:
    struct Decoding;
    // Opens the decoding's source and leaves the chosen picture queued in its
    // decoder, which converts it at the size fitted into boxW x boxH;
    // kPreviewOk or Build's failure code.
    int DecodeChosenPicture(Decoding& decoding, int boxW, int boxH);
    // Both headers of a width x height 24-bit BMP file image at image, then
    // the picture the decoder converts next, drawn as ScaleToPreview does.
    // 0, or Compose's failure codes. Returns the image's size in *size.
    int ComposeInto(VideoDecoder* decoder, int width, int height, uint8_t* image, int* size);

    RECT m_fitRect;
};

// The bytes of a width x height 24-bit BMP file image: headers and rows of
// whole 4-byte words.
int BmpFileSize(int width, int height);
