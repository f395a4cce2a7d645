#pragma once
// Owning pointers for FFmpeg objects, each freed with FFmpeg's own function.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ffmpeg {

// A format context that avformat_open_input opened. The trap of a custom
// input: a failing avformat_open_input frees the context itself and nulls the
// pointer it was given, so hand it context.release() and adopt the result
// only on success. With AVFMT_FLAG_CUSTOM_IO neither that failure nor
// avformat_close_input frees ctx->pb or ctx->pb->buffer: the IoContextPtr
// below does, whatever became of the open.
struct CloseInput {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
using InputPtr = std::unique_ptr<AVFormatContext, CloseInput>;

// A format context that was never opened (no input format read from it yet).
struct FreeFormatContext {
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FreeFormatContext>;

// A custom input context. Once avio_alloc_context has taken a buffer,
// libavformat may replace it (on a resize or a probe's rewind), so what is
// freed is always ctx->buffer, never the pointer first handed over.
struct FreeIoContext {
    void operator()(AVIOContext* p) const {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
using IoContextPtr = std::unique_ptr<AVIOContext, FreeIoContext>;

struct FreeCodecContext {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;

struct FreeFrame {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;

struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;

struct FreeSws {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, FreeSws>;

struct FreeSwr {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
using SwrContextPtr = std::unique_ptr<SwrContext, FreeSwr>;

// Bytes from av_malloc.
struct FreeBytes {
    void operator()(uint8_t* p) const { av_free(p); }
};
using BytesPtr = std::unique_ptr<uint8_t, FreeBytes>;

}  // namespace ffmpeg
