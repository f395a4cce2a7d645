#include "decode/video_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kMaxSendRetries = 32;
// The buffer is allocated at four bytes per pixel; the BGR24 picture fills
// its first three quarters.
constexpr int64_t kBufferBytesPerPixel = 4;
constexpr int64_t kPictureBytesPerPixel = 3;

double Seconds(int64_t timestamp, AVRational timeBase) {
    return timestamp * (static_cast<double>(timeBase.num) / timeBase.den);
}

void ClearPlane(AVFrame* frame) {
    if (!frame) return;
    frame->data[0] = nullptr;
    frame->linesize[0] = 0;
}

}  // namespace

VideoDecoder::VideoDecoder() { Prepare(); }

VideoDecoder::~VideoDecoder() {
    Reset(true);
    av_frame_free(&m_pOutFrame);
    delete m_pHeader;
    delete m_pLock;
}

void VideoDecoder::Prepare() {
    if (!m_pLock) m_pLock = new (std::nothrow) CriticalLock;
    if (!m_pHeader) m_pHeader = new (std::nothrow) BITMAPINFOHEADER{};
    ScopedLock lock(m_pLock);
    if (m_pHeader) {
        *m_pHeader = BITMAPINFOHEADER{};
        m_pHeader->biSize = sizeof(BITMAPINFOHEADER);
        m_pHeader->biPlanes = 1;
        m_pHeader->biBitCount = 24;
        m_pHeader->biCompression = BI_RGB;
    }
    if (!m_pOutFrame) m_pOutFrame = av_frame_alloc();
    m_bStillImage = false;
}

void VideoDecoder::Reset(bool skipCodecFlush) {
    // Under the lock as a whole, so a conversion on another thread never sees
    // the scaler, codec or pixels half released.
    ScopedLock lock(m_pLock);
    Flush(skipCodecFlush);
    ReleasePicture();
    avcodec_free_context(&m_pCodecCtx);
    m_pStream = nullptr;
    m_startOffset = 0.0;
    m_streamIndex = -1;
    m_srcWidth = 0;
    m_bLimitQueue = false;
    m_framesSinceFlush = 0;
    m_queuedFrames = 0;
}

double VideoDecoder::Open(AVStream* stream) {
    if (!stream || m_pStream) return 0.0;
    Reset(false);
    Prepare();
    if (!m_pLock || !m_pHeader) return 0.0;
    ScopedLock lock(m_pLock);

    m_pStream = stream;
    m_pCodecCtx = avcodec_alloc_context3(nullptr);
    if (!m_pCodecCtx) return 0.0;
    if (avcodec_parameters_to_context(m_pCodecCtx, stream->codecpar) < 0) return 0.0;
    m_pCodec = avcodec_find_decoder(m_pCodecCtx->codec_id);
    if (!m_pCodec) return 0.0;
    // The integer reference IDCT (MPEG-1/2/4, MJPEG) has no processor-specific
    // version, whose rounding differs: a picture decodes to the same pixels on
    // every machine, 32-bit Windows included.
    m_pCodecCtx->idct_algo = FF_IDCT_INT;
    if (avcodec_open2(m_pCodecCtx, m_pCodec, nullptr) < 0) return 0.0;

    const AVCodecParameters* params = stream->codecpar;
    m_framesSinceFlush = 0;
    m_srcWidth = params->width;
    m_outWidth = params->width;
    m_srcHeight = params->height;
    m_outHeight = params->height;
    if (params->format != AV_PIX_FMT_NONE) m_srcFormat = params->format;
    SetOutputSize(m_outWidth, m_outHeight);

    const AVRational timeBase = stream->time_base;
    const AVRational rate = stream->r_frame_rate;
    if (timeBase.den <= 0 || rate.den <= 0 || timeBase.num <= 0 || rate.num <= 0) return 0.0;
    const double fps = static_cast<double>(rate.num) / rate.den;
    // Below one frame a second the queue bounds would be zero and nothing
    // would ever be read; such streams queue as if they had one.
    m_fps = std::max(1, static_cast<int>(fps));
    m_frameInterval = 1000000.0 / fps;
    if (stream->start_time != AV_NOPTS_VALUE) m_startOffset = Seconds(stream->start_time, timeBase);
    m_streamIndex = stream->index;

    if (stream->duration == AV_NOPTS_VALUE) return 0.0;
    m_bStillImage = stream->nb_frames <= 1;
    return Seconds(stream->duration, timeBase);
}

void VideoDecoder::SetOutputSize(int width, int height) {
    if (!m_pLock || !m_pHeader || !m_pOutFrame) return;
    ScopedLock lock(m_pLock);
    width &= ~15;
    ReleasePicture();
    if (!BuildPicture(width, height)) {
        // Nothing half built survives: an empty picture converts nothing
        // until a later call succeeds.
        ReleasePicture();
        width = 0;
        height = 0;
    }
    m_outWidth = width;
    m_outHeight = height;
    m_pHeader->biWidth = width;
    m_pHeader->biHeight = height;
    m_pHeader->biSizeImage = static_cast<uint32_t>(int64_t{width} * height * kPictureBytesPerPixel);
}

bool VideoDecoder::BuildPicture(int width, int height) {
    const int filter = m_srcWidth >= width ? SWS_BICUBIC : SWS_GAUSS;
    m_pSws = sws_getContext(m_srcWidth, m_srcHeight, static_cast<AVPixelFormat>(m_srcFormat), width, height,
                            AV_PIX_FMT_BGR24, filter, nullptr, nullptr, nullptr);
    if (!m_pSws) return false;
    const int64_t bytes = int64_t{width} * height * kBufferBytesPerPixel;
    if (bytes > INT_MAX) return false;
    m_pPixels = static_cast<uint8_t*>(av_mallocz(bytes));
    if (!m_pPixels) return false;
    return av_image_fill_arrays(m_pOutFrame->data, m_pOutFrame->linesize, m_pPixels, AV_PIX_FMT_BGR24, width,
                                height, 1) >= 0;
}

void VideoDecoder::ReleasePicture() {
    sws_freeContext(m_pSws);
    m_pSws = nullptr;
    av_freep(&m_pPixels);
    ClearPlane(m_pOutFrame);
}

int VideoDecoder::SendPacket(AVPacket* packet) {
    if (!m_pCodecCtx || !m_pStream || !packet) return -1;
    int result = avcodec_send_packet(m_pCodecCtx, packet);
    for (int retries = 0; result == AVERROR(EAGAIN) && retries < kMaxSendRetries; ++retries) {
        result = avcodec_send_packet(m_pCodecCtx, packet);
    }
    return result;
}

int VideoDecoder::Drain() {
    if (!m_pCodecCtx || !m_pStream) return -1;
    return avcodec_send_packet(m_pCodecCtx, nullptr);
}

int VideoDecoder::ReceiveFrame() {
    if (!m_pCodecCtx || !m_pStream) return -1;
    if (m_bLimitQueue && m_queuedFrames > 2 * int64_t{m_fps}) return 0;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return -2;
    if (avcodec_receive_frame(m_pCodecCtx, frame) != 0) {
        av_frame_free(&frame);
        return m_queuedFrames;
    }
    ScopedLock lock(m_pLock);
    try {
        m_frames.push_back(frame);
    } catch (const std::bad_alloc&) {
        av_frame_free(&frame);
        return -2;
    }
    ++m_framesSinceFlush;
    return ++m_queuedFrames;
}

AVFrame* VideoDecoder::PopFrame(bool reuseLast) {
    if (reuseLast || m_frames.empty()) return m_pLastFrame;
    AVFrame* frame = m_frames.front();
    m_frames.pop_front();
    --m_queuedFrames;
    return frame;
}

bool VideoDecoder::NeedsNewScaler(const AVFrame* frame) const {
    if (frame->width == 0) return false;
    // A frame in another pixel format than the scaler reads would make it
    // read planes the frame does not have.
    const bool formatChanged = frame->format != AV_PIX_FMT_NONE && frame->format != m_srcFormat;
    return !m_pSws || frame->width != m_srcWidth || frame->height != m_srcHeight || formatChanged;
}

AVFrame* VideoDecoder::RenderNextFrame(std::atomic<double>* clock, bool reuseLast) {
    if (!m_pLock) return m_pOutFrame;
    ScopedLock lock(m_pLock);
    AVFrame* frame = PopFrame(reuseLast);
    if (frame && NeedsNewScaler(frame)) {
        m_srcWidth = frame->width;
        m_srcHeight = frame->height;
        if (frame->format != AV_PIX_FMT_NONE) m_srcFormat = frame->format;
        SetOutputSize(m_srcWidth, m_srcHeight);
    }
    AVFrame* last = m_pLastFrame;
    if (frame && m_pSws && frame->data[0] && m_pOutFrame) {
        ConvertFrame(frame, clock);
        if (frame != last) {
            av_frame_free(&last);
            m_pLastFrame = frame;
        }
    } else if (frame != last) {
        av_frame_free(&frame);
    }
    return m_pOutFrame;
}

void VideoDecoder::ConvertFrame(AVFrame* frame, std::atomic<double>* clock) {
    const int rows = sws_scale(m_pSws, frame->data, frame->linesize, 0, m_srcHeight, m_pOutFrame->data,
                               m_pOutFrame->linesize);
    if (!m_pStream) return;
    const AVRational timeBase = m_pStream->time_base;
    if (clock && frame->pts != AV_NOPTS_VALUE && timeBase.den > 0 && timeBase.num != 0) {
        *clock = Seconds(frame->pts, timeBase) - m_startOffset;
    }
    const AVRational rate = m_pStream->r_frame_rate;
    if (rows > 0 && rate.num != 0 && rate.den != 0) {
        const double base = 1000000.0 / (static_cast<double>(rate.num) / rate.den);
        m_frameInterval = base + frame->repeat_pict * (base * 0.5);
    }
}

void VideoDecoder::Flush(bool skipCodecFlush) {
    if (!m_pLock) return;
    ScopedLock lock(m_pLock);
    // libavcodec crashes flushing a context whose open failed.
    if (!skipCodecFlush && m_pCodecCtx && m_pCodec && avcodec_is_open(m_pCodecCtx))
        avcodec_flush_buffers(m_pCodecCtx);
    ClearQueue();
    m_framesSinceFlush = 0;
    m_queuedFrames = 0;
    AVFrame* last = m_pLastFrame.exchange(nullptr);
    av_frame_free(&last);
}

void VideoDecoder::ClearQueue() {
    for (AVFrame* frame : m_frames) av_frame_free(&frame);
    m_frames.clear();
}

bool VideoDecoder::HasRoom() { return m_queuedFrames < 4 * int64_t{m_fps}; }
