#include "preview/preview_builder.h"

#include <algorithm>
#include <new>
#include <optional>

#include "api/media_results.h"
#include "decode/video_decoder.h"
#include "demux/media_demux.h"
#include "preview/flat_picture.h"
#include "preview/preview_buffer.h"
#include "source/limited_source.h"

uint8_t* g_pPreviewBuffer = nullptr;

namespace {

// Long videos often open on black or on titles; theirs is taken from ten
// seconds in.
constexpr double kLongStreamSeconds = 60.0;
constexpr int64_t kLongStreamStartUs = 10000000;
constexpr int kMaxPackets = 1000;
// More than a decoder holds back for reordering (H.264 keeps up to 16).
constexpr int kMaxDrainedFrames = 32;

AVStream* FirstVideoStream(MediaDemux& demux) {
    for (int i = 0; i < demux.GetStreamCount(); ++i) {
        AVStream* stream = demux.GetStream(i);
        if (stream && stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return stream;
    }
    return nullptr;
}

// At the end of the input the decoder gives out the frames it still holds
// (a single frame may be among them) once told that no packet follows.
bool DrainOnePicture(VideoDecoder& decoder) {
    decoder.Drain();
    for (int i = 0; i < kMaxDrainedFrames; ++i) {
        if (decoder.ReceiveFrame() > 0) return true;
    }
    return false;
}

// Feeds the decoder until it has queued a picture, for at most kMaxPackets
// packets of any stream. False when the input ended first and held no
// picture; after the packet bound it gives up without a picture, and the
// thumbnail comes out black.
bool DecodeOnePicture(MediaDemux& demux, VideoDecoder& decoder, int streamIndex) {
    for (int count = 0;; ++count) {
        if (decoder.ReceiveFrame() > 0) return true;
        if (count >= kMaxPackets) return true;
        AVPacket* packet = demux.ReadPacket();
        if (!packet) return DrainOnePicture(decoder);
        if (packet->stream_index == streamIndex) decoder.SendPacket(packet);
    }
}

// How far past the first picture a later one may stand in for it when the
// first is one flat dark colour.
constexpr double kLookAheadSeconds = 10.0;

// The frame's time in seconds on the stream's clock; none without a time.
std::optional<double> FrameSeconds(const AVFrame& frame, const AVStream& stream) {
    const int64_t timestamp = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE || stream.time_base.den <= 0) return std::nullopt;
    return timestamp * av_q2d(stream.time_base);
}

// When the decoded picture is a flat dark card (a black leader, the start of
// a fade), the first later picture that is not takes its place, from up to
// kLookAheadSeconds further on; when none comes by then, or the input ends
// or stalls first, or a picture without a time leaves the distance unknown,
// the first picture stays. An ordinary picture costs one look at a grid of
// its samples.
void SkipFlatDarkStart(MediaDemux& demux, VideoDecoder& decoder, const AVStream& stream, int streamIndex) {
    ffmpeg::FramePtr first = decoder.TakeFrame();
    if (!first || !IsFlatDark(*first)) {
        decoder.ReturnFrame(std::move(first));
        return;
    }
    const std::optional<double> start = FrameSeconds(*first, stream);
    while (start && DecodeOnePicture(demux, decoder, streamIndex)) {
        ffmpeg::FramePtr next = decoder.TakeFrame();
        const std::optional<double> at = next ? FrameSeconds(*next, stream) : std::nullopt;
        if (!at || *at - *start > kLookAheadSeconds) break;
        if (!IsFlatDark(*next)) {
            decoder.ReturnFrame(std::move(next));
            return;
        }
    }
    decoder.ReturnFrame(std::move(first));
}

}  // namespace

// Made in this order, so that on every return the decoder goes first, the
// demultiplexer after it, and the bound on reading last.
struct PreviewBuilder::Decoding {
    explicit Decoding(IMediaSource& source) : limited(source, kReadLimit) {}
    LimitedSource limited;
    MediaDemux demux{nullptr};
    VideoDecoder decoder;
};

PreviewBuilder::PreviewBuilder() : m_fitRect{} {
    if (!g_pPreviewBuffer) g_pPreviewBuffer = new (std::nothrow) uint8_t[kBufferSize];
}

int PreviewBuilder::Build(IMediaSource* source, uint8_t** data, int* size) {
    if (!source || !data || !size || !g_pPreviewBuffer) return kPreviewNoInput;
    Decoding decoding(*source);
    const int result = DecodeChosenPicture(decoding, kWidth, kHeight);
    if (result != kPreviewOk) return result;
    return Compose(&decoding.decoder, data, size) == 0 ? kPreviewOk : kPreviewComposeFailed;
}

int PreviewBuilder::BuildPicture(IMediaSource* source, int longSide, std::vector<uint8_t>* image) {
    if (!source || !image || longSide < 1 || longSide > kMaxLongSide) return kPreviewNoInput;
    Decoding decoding(*source);
    const int result = DecodeChosenPicture(decoding, longSide, longSide);
    if (result != kPreviewOk) return result;
    // The canvas is the fitted rectangle itself, so there are no bands.
    const int width = m_fitRect.right - m_fitRect.left;
    const int height = m_fitRect.bottom - m_fitRect.top;
    m_fitRect = {0, 0, width, height};
    std::vector<uint8_t> bytes(static_cast<size_t>(BmpFileSize(width, height)));
    int size = 0;
    if (ComposeInto(&decoding.decoder, width, height, bytes.data(), &size) != 0) return kPreviewComposeFailed;
    *image = std::move(bytes);
    return kPreviewOk;
}

int PreviewBuilder::DecodeChosenPicture(Decoding& decoding, int boxW, int boxH) {
    MediaDemux& demux = decoding.demux;
    VideoDecoder& decoder = decoding.decoder;
    if (demux.SetMediaSource(&decoding.limited) != 0) return kPreviewNotMedia;
    if (demux.GetStreamCount() <= 0) return kPreviewNoStreams;
    AVStream* stream = FirstVideoStream(demux);
    if (!stream) return kPreviewNoVideo;

    decoder.SetPictureOnOpen(false);
    double duration = decoder.Open(stream);
    const int streamIndex = decoder.GetStreamIndex();
    // Matroska, among others, states the length of the whole file only.
    if (stream->duration == AV_NOPTS_VALUE) duration = demux.GetDuration();
    // Refused for containers that state no duration; reading then starts at
    // the beginning.
    if (duration > kLongStreamSeconds) demux.Seek(kLongStreamStartUs);

    // Fitted as displayed: stretched by the pixel aspect ratio, and stood on
    // its side by a quarter turn.
    FitRect(decoder.SourceWidth(), decoder.SourceHeight(), boxW, boxH);
    decoder.SetOutputSize(m_fitRect.right - m_fitRect.left, m_fitRect.bottom - m_fitRect.top);
    if (!DecodeOnePicture(demux, decoder, streamIndex)) return kPreviewNoPicture;
    SkipFlatDarkStart(demux, decoder, *stream, streamIndex);
    return kPreviewOk;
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
    // A picture of extreme shape keeps at least one row or column.
    w = std::max(w, 1);
    h = std::max(h, 1);
    m_fitRect.left = (boxW - w) / 2;
    m_fitRect.top = (boxH - h) / 2;
    m_fitRect.right = m_fitRect.left + w;
    m_fitRect.bottom = m_fitRect.top + h;
}

int BmpFileSize(int width, int height) {
    const int stride = (width * 3 + 3) / 4 * 4;
    return PreviewBuilder::kPixelOffset + stride * height;
}
