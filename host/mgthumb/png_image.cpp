/*
 * Turns a BMP file image into a PNG file image, all in memory. DecodeBmp yields a BGR24 frame,
 * RgbCopy makes an RGB24 copy of it, and EncodePng compresses that copy. A step that fails returns
 * null or an empty vector, and PngFromBmp turns this into one of two reasons for the user.
 */
#include "png_image.h"

#include <cstring>

#include "base/ffmpeg_ptr.h"

namespace {

using ffmpeg::CodecContextPtr;
using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;

// setUp runs between allocation and opening, because an encoder reads its size and pixel format
// when it is opened. The BMP decoder takes these from the file, so it passes null for both setUp
// and frame.
CodecContextPtr OpenCodec(const AVCodec* codec, void (*setUp)(AVCodecContext*, const AVFrame*), const AVFrame* frame) {
    if (!codec) return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    if (setUp) setUp(context.get(), frame);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// The BMP image as decoded by FFmpeg: BGR24 rows, the top row first.
FramePtr DecodeBmp(const uint8_t* bmp, int size) {
    CodecContextPtr decoder = OpenCodec(avcodec_find_decoder(AV_CODEC_ID_BMP), nullptr, nullptr);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // av_new_packet adds the zeroed padding that decoders may read past the end.
    if (!decoder || !packet || !frame || size <= 0 || av_new_packet(packet.get(), size) < 0) return nullptr;
    std::memcpy(packet->data, bmp, static_cast<size_t>(size));
    // The one packet holds the whole file, so a decoder that asks for more input counts as failed
    // too.
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) return nullptr;
    if (avcodec_receive_frame(decoder.get(), frame.get()) < 0) return nullptr;
    return frame;
}

// The PNG encoder takes RGB, not BGR: the same pixels with two bytes swapped.
FramePtr RgbCopy(const AVFrame& bgr) {
    // A BMP of another depth decodes to another pixel format, which the three-byte loop below
    // would misread.
    if (bgr.format != AV_PIX_FMT_BGR24) return nullptr;
    FramePtr rgb(av_frame_alloc());
    if (!rgb) return nullptr;
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = bgr.width;
    rgb->height = bgr.height;
    if (av_frame_get_buffer(rgb.get(), 0) < 0) return nullptr;
    for (int y = 0; y < bgr.height; ++y) {
        // Rows are stepped by linesize, not by 3 * width: it may include padding, and the two
        // frames may differ in it.
        const uint8_t* from = bgr.data[0] + static_cast<ptrdiff_t>(y) * bgr.linesize[0];
        uint8_t* to = rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0];
        for (int x = 0; x < bgr.width; ++x) {
            // A pixel stored as 10, 20, 30 (blue, green, red) becomes 30, 20, 10.
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return rgb;
}

void SetUpPng(AVCodecContext* context, const AVFrame* frame) {
    context->width = frame->width;
    context->height = frame->height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    // A video encoder needs a time base to open; for a single picture its value has no effect on
    // the pixels.
    context->time_base = AVRational{1, 1};
}

std::vector<uint8_t> EncodePng(const AVFrame& rgb) {
    CodecContextPtr encoder = OpenCodec(avcodec_find_encoder(AV_CODEC_ID_PNG), SetUpPng, &rgb);
    PacketPtr packet(av_packet_alloc());
    if (!encoder || !packet) return {};
    if (avcodec_send_frame(encoder.get(), &rgb) < 0 || avcodec_receive_packet(encoder.get(), packet.get()) < 0) return {};
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

}  // namespace

// *why is written only on failure, so callers test the returned vector for emptiness first.
std::vector<uint8_t> PngFromBmp(const uint8_t* bmp, int size, std::string* why) {
    const FramePtr bgr = DecodeBmp(bmp, size);
    const FramePtr rgb = bgr ? RgbCopy(*bgr) : nullptr;
    if (!rgb) {
        *why = "the thumbnail could not be read back for PNG";
        return {};
    }
    std::vector<uint8_t> png = EncodePng(*rgb);
    if (png.empty()) *why = "the PNG could not be encoded";
    return png;
}
