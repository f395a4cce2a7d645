#include "preview/preview_builder.h"

#include <new>

#include "api/media_results.h"
#include "decode/video_decoder.h"
#include "demux/media_demux.h"
#include "preview/preview_buffer.h"

uint8_t* g_pPreviewBuffer = nullptr;

namespace {

// Long videos often open on black or on titles; theirs is taken from ten
// seconds in.
constexpr double kLongStreamSeconds = 60.0;
constexpr int64_t kLongStreamStartUs = 10000000;
constexpr int kMaxPackets = 1000;

AVStream* FirstVideoStream(MediaDemux& demux) {
    for (int i = 0; i < demux.GetStreamCount(); ++i) {
        AVStream* stream = demux.GetStream(i);
        if (stream && stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return stream;
    }
    return nullptr;
}

// Feeds the decoder until it has queued a picture, for at most kMaxPackets
// packets of any stream. False when the input ended first; after the packet
// bound it gives up without a picture, and the thumbnail comes out black.
bool DecodeOnePicture(MediaDemux& demux, VideoDecoder& decoder, int streamIndex) {
    for (int count = 0;; ++count) {
        if (decoder.ReceiveFrame() > 0) return true;
        if (count >= kMaxPackets) return true;
        AVPacket* packet = demux.ReadPacket();
        if (!packet) return false;
        if (packet->stream_index == streamIndex) decoder.SendPacket(packet);
    }
}

}  // namespace

PreviewBuilder::PreviewBuilder() : m_fitRect{} {
    if (!g_pPreviewBuffer) g_pPreviewBuffer = new (std::nothrow) uint8_t[kBufferSize];
}

int PreviewBuilder::Build(IMediaSource* source, uint8_t** data, int* size) {
    if (!source || !data || !size || !g_pPreviewBuffer) return kPreviewNoInput;
    MediaDemux demux(nullptr);
    if (demux.SetMediaSource(source) != 0) return kPreviewNotMedia;
    if (demux.GetStreamCount() <= 0) return kPreviewNoStreams;
    AVStream* stream = FirstVideoStream(demux);
    if (!stream) return kPreviewNoVideo;

    // Made after the demultiplexer, so it goes first on every return.
    VideoDecoder decoder;
    const double duration = decoder.Open(stream);
    const int streamIndex = decoder.GetStreamIndex();
    // Refused for containers that state no duration; reading then starts at
    // the beginning.
    if (duration > kLongStreamSeconds) demux.Seek(kLongStreamStartUs);

    FitRect(stream->codecpar->width, stream->codecpar->height, kWidth, kHeight);
    decoder.SetOutputSize(m_fitRect.right - m_fitRect.left, m_fitRect.bottom - m_fitRect.top);
    if (!DecodeOnePicture(demux, decoder, streamIndex)) return kPreviewNoPicture;
    return Compose(&decoder, data, size) == 0 ? kPreviewOk : kPreviewComposeFailed;
}

void PreviewBuilder::FitRect(int srcW, int srcH, int boxW, int boxH) {
    if (srcW <= 0 || srcH <= 0) return;
    const double ratio = static_cast<double>(srcW) / srcH;
    int w, h;
    if (ratio > 1.0) {
        w = boxW;
        h = static_cast<int>(boxW / ratio);
        if (h > boxH) {
            h = boxH;
            w = static_cast<int>(ratio * boxH);
        }
    } else {
        h = boxH;
        w = static_cast<int>(ratio * boxH);
        if (w > boxW) {
            w = boxW;
            h = static_cast<int>(boxW / ratio);
        }
    }
    m_fitRect.left = (boxW - w) / 2;
    m_fitRect.top = (boxH - h) / 2;
    m_fitRect.right = m_fitRect.left + w;
    m_fitRect.bottom = m_fitRect.top + h;
}
