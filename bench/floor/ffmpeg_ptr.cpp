/*
 * Builds the FFmpeg objects that the floor programs share. Each goes into an owning pointer once
 * made, so the early returns free what exists so far.
 */
#include "ffmpeg_ptr.h"

namespace bench {

FormatPtr OpenInput(const char* path) {
    AVFormatContext* raw = nullptr;
    // On failure this call frees the context itself, so raw needs no cleanup.
    if (avformat_open_input(&raw, path, nullptr, nullptr) < 0) return nullptr;
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

CodecPtr OpenDecoder(const AVStream* stream) {
    CodecPtr codec(avcodec_alloc_context3(nullptr));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return nullptr;
    const AVCodec* decoder = avcodec_find_decoder(codec->codec_id);
    // Takes effect only if set before avcodec_open2.
    codec->thread_count = 1;
    if (!decoder || avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    return codec;
}

SwsPtr MakeScaler(const AVFrame* frame, int width, int height) {
    // Only widths are compared: 1920 to 160 takes bicubic, 100 to 160 Gaussian.
    const int filter = frame->width >= width ? SWS_BICUBIC : SWS_GAUSS;
    return SwsPtr(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                 height, AV_PIX_FMT_BGR24, filter, nullptr, nullptr, nullptr));
}

}  // namespace bench
