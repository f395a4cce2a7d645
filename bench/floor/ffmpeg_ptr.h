#pragma once
// Owning pointers for the FFmpeg objects the floor programs use.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace bench {

struct FormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct AvFreer {
    void operator()(uint8_t* p) const { av_free(p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using BytesPtr = std::unique_ptr<uint8_t, AvFreer>;

// Opens path and reads its stream table; null on failure.
FormatPtr OpenInput(const char* path);
// A single-threaded decoder for stream; null on failure.
CodecPtr OpenDecoder(const AVStream* stream);
// The scaler that the library's picture conversion uses: bicubic unless the
// picture grows in width, then Gaussian.
SwsPtr MakeScaler(const AVFrame* frame, int width, int height);

}  // namespace bench
