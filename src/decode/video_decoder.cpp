#include "decode/video_decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include "decode/video_aspect.h"

namespace {

// Each frame thread holds a picture back, as does the stream's reordering:
// the decoder gives its first picture only after that many packets, and a
// thread more costs a picture's memory and a wait at every start and seek.
// So a stream gets as many threads as decoding its pixels in real time
// needs, counting kPixelsPerThread a second for each (a quarter of what one
// core of a current desktop decodes of H.264, so a slower core still keeps
// up), and no more than the packets read ahead cover: the engine reads
// about kReadAheadSeconds ahead of the sound heard (its sound queue's
// budget), so at a low rate more threads would wait for packets that are
// never read. 1080p at 30 pictures a second decodes on one, 2160p at 60
// gets 7 where there are that many cores; never more than there are cores,
// where a thread more would only hold one more picture. 0: as many as
// libavcodec picks, for a stream that states no size.
int FrameThreads(const AVStream* stream) {
    constexpr double kReadAheadSeconds = 2.0;
    constexpr double kPixelsPerThread = 80e6;
    constexpr double kUnstatedRate = 30.0;
    const AVCodecParameters* params = stream->codecpar;
    if (params->width <= 0 || params->height <= 0) return 0;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    const double fps = rate.num > 0 && rate.den > 0 ? static_cast<double>(rate.num) / rate.den : kUnstatedRate;
    const double needed = std::ceil(static_cast<double>(params->width) * params->height * fps / kPixelsPerThread);
    const double covered = fps * kReadAheadSeconds - std::max(params->video_delay, 0) + 1;
    const double threads = std::min({needed, covered, static_cast<double>(av_cpu_count())});
    return std::max(1, static_cast<int>(threads));
}

// The buffer is allocated at four bytes per pixel; the BGR24 picture fills
// its first three quarters.
constexpr int64_t kBufferBytesPerPixel = 4;
constexpr int64_t kPictureBytesPerPixel = 3;
// Output rows are a whole number of these pixels wide.
constexpr int kWidthStep = 16;
// No decoder gives a picture beyond libavutil's image bound (with its 128
// pixels of margin on each side), so no output is made larger either.
constexpr int64_t kMaxPicturePixels = INT_MAX / 8;
constexpr int64_t kPictureMargin = 128;

// A picture narrower than one step is scaled to its own width and widened to
// the step by repeating columns rather than lost: drawn back at its own
// width, the middle of each run gives its columns again.
int StepWidth(int width) { return width > 0 ? std::max(kWidthStep, width & ~(kWidthStep - 1)) : width; }

bool WithinPictureBound(int width, int height) {
    return width > 0 && height > 0 && (width + kPictureMargin) * (height + kPictureMargin) < kMaxPicturePixels;
}

// A frame that ends this close after a discard target counts as ending at
// it: timestamps rounded to a container's clock (whole milliseconds in
// Matroska) land there.
constexpr double kDiscardTolerance = 0.0005;

double Seconds(int64_t timestamp, AVRational timeBase) {
    return timestamp * (static_cast<double>(timeBase.num) / timeBase.den);
}

// A frame's time: its own, else libavcodec's best guess, which a frame
// without one of its own (most in a program stream, where one time serves
// a packet of several pictures) has from the packets' decoding times.
int64_t FrameTimestamp(const AVFrame* frame) {
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

// The bytes of picture data a decoded frame holds.
int64_t FrameBytes(const AVFrame* frame) {
    int64_t bytes = 0;
    for (const AVBufferRef* buffer : frame->buf)
        if (buffer) bytes += buffer->size;
    for (int i = 0; i < frame->nb_extended_buf; ++i) bytes += frame->extended_buf[i]->size;
    return bytes;
}

void ClearPlane(AVFrame* frame) {
    if (!frame) return;
    frame->data[0] = nullptr;
    frame->linesize[0] = 0;
}

}  // namespace

VideoDecoder::VideoDecoder() { Prepare(); }

VideoDecoder::~VideoDecoder() { Reset(true); }

void VideoDecoder::Prepare() {
    ScopedLock lock(&m_lock);
    m_header = BITMAPINFOHEADER{};
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biPlanes = 1;
    m_header.biBitCount = 24;
    m_header.biCompression = BI_RGB;
    if (!m_outFrame) m_outFrame.reset(av_frame_alloc());
    m_bStillImage = false;
}

void VideoDecoder::Reset(bool skipCodecFlush) {
    // Under the lock as a whole, so a conversion on another thread never sees
    // the scaler, codec or pixels half released.
    ScopedLock lock(&m_lock);
    Flush(skipCodecFlush);
    ReleasePicture();
    m_codec.Close();
    m_pStream = nullptr;
    m_orientation = {};
    m_pixelAspect = {0, 1};
    m_colour = {};
    m_startOffset = 0.0;
    m_streamIndex = -1;
    m_srcWidth = 0;
    m_shownWidth = 0;
    m_bLimitQueue = false;
    m_framesSinceFlush = 0;
    m_queuedFrames = 0;
    m_queuedBytes = 0;
}

double VideoDecoder::Open(AVStream* stream) {
    if (!stream || m_pStream) return 0.0;
    Reset(false);
    Prepare();
    ScopedLock lock(&m_lock);

    m_pStream = stream;
    if (!m_codec.Open(stream->codecpar, stream->time_base, m_bThreaded ? FrameThreads(stream) : 1)) return 0.0;

    const AVCodecParameters* params = stream->codecpar;
    m_framesSinceFlush = 0;
    m_orientation = OrientationOf(stream);
    m_pixelAspect = PixelAspectOf(stream, nullptr);
    m_colour = ColourOf(params);
    SetDecodedSize(params->width, params->height);
    if (params->format != AV_PIX_FMT_NONE) m_srcFormat = params->format;
    if (m_bPictureOnOpen) RebuildOutput(SourceWidth(), SourceHeight());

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
    // A count of 0 (or below) is one the container does not know, as in a
    // transport or program stream; a single picture states 1, or is a file's
    // attached cover picture.
    m_bStillImage = stream->nb_frames == 1 || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    return Seconds(stream->duration, timeBase);
}

void VideoDecoder::SetSourceSize(int width, int height) {
    m_srcHeight = height;
    m_srcWidth = width;
    m_shownHeight = height;
    m_shownWidth = width;
}

void VideoDecoder::SetDecodedSize(int width, int height) {
    m_srcHeight = height;
    m_srcWidth = width;
    const int displayedWidth = DisplayedWidth(width, m_pixelAspect);
    m_shownHeight = m_orientation.Height(displayedWidth, height);
    m_shownWidth = m_orientation.Width(displayedWidth, height);
}

void VideoDecoder::SetOutputSize(int width, int height) {
    if (!m_outFrame) return;
    ScopedLock lock(&m_lock);
    const int pictureWidth = std::min(StepWidth(width), width);
    width = StepWidth(width);
    // The size in use already: the picture, and the frame it holds, stay.
    if (m_sws && width == m_outWidth && height == m_outHeight && pictureWidth == m_pictureWidth) return;
    Picture built;
    if (BuildPicture(width, pictureWidth, height, built))
        InstallPicture(std::move(built), width, pictureWidth, height);
}

void VideoDecoder::RebuildOutput(int width, int height) {
    if (!m_outFrame) return;
    ScopedLock lock(&m_lock);
    int pictureWidth = std::min(StepWidth(width), width);
    width = StepWidth(width);
    // The old picture goes first: it was made for the frames before, and
    // at a large size two of them need not fit in memory together.
    ReleasePicture();
    Picture built;
    if (!BuildPicture(width, pictureWidth, height, built)) {
        width = 0;
        height = 0;
        pictureWidth = 0;
    }
    InstallPicture(std::move(built), width, pictureWidth, height);
}

bool VideoDecoder::BuildPicture(int width, int pictureWidth, int height, Picture& built) const {
    if (!WithinPictureBound(width, height)) return false;
    // The scaler works in the decoded orientation; the picture is turned
    // (or widened) after it, at the output size, where that costs least.
    const int scaledWidth = m_orientation.Width(pictureWidth, height);
    const int scaledHeight = m_orientation.Height(pictureWidth, height);
    const int filter = m_srcWidth >= scaledWidth ? SWS_BICUBIC : SWS_GAUSS;
    built.sws = MakeBgrScaler(m_srcWidth, m_srcHeight, static_cast<AVPixelFormat>(m_srcFormat), scaledWidth,
                              scaledHeight, filter, m_colour);
    if (!built.sws) return false;
    const int64_t bytes = int64_t{width} * height * kBufferBytesPerPixel;
    // calloc takes a large block straight from the system as zero pages, so
    // the buffer costs memory only where a picture is written into it.
    built.pixels.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1)));
    if (!built.pixels) return false;
    if (!m_orientation.IsIdentity() || pictureWidth != width) {
        // libswscale's vector code writes whole runs of pixels, past the end
        // of a row narrower than a run: rows are padded to the 16-pixel step.
        built.scaledStride = static_cast<int>(FFALIGN(scaledWidth, kWidthStep) * kPictureBytesPerPixel);
        built.scaled.reset(static_cast<uint8_t*>(av_malloc(int64_t{built.scaledStride} * scaledHeight)));
        if (!built.scaled) return false;
    }
    return av_image_fill_arrays(built.planes, built.lineSizes, built.pixels.get(), AV_PIX_FMT_BGR24, width, height,
                                1) >= 0;
}

void VideoDecoder::InstallPicture(Picture built, int width, int pictureWidth, int height) {
    m_outHolds = nullptr;
    m_sws = std::move(built.sws);
    m_pixels = std::move(built.pixels);
    m_scaled = std::move(built.scaled);
    m_scaledStride = built.scaledStride;
    m_pictureWidth = pictureWidth;
    std::copy(std::begin(built.planes), std::end(built.planes), m_outFrame->data);
    std::copy(std::begin(built.lineSizes), std::end(built.lineSizes), m_outFrame->linesize);
    m_outWidth = width;
    m_outHeight = height;
    m_header.biWidth = width;
    m_header.biHeight = height;
    m_header.biSizeImage = static_cast<uint32_t>(int64_t{width} * height * kPictureBytesPerPixel);
}

void VideoDecoder::ReleasePicture() {
    m_outHolds = nullptr;
    m_sws.reset();
    m_pixels.reset();
    m_scaled.reset();
    ClearPlane(m_outFrame.get());
}

int VideoDecoder::SendPacket(AVPacket* packet) {
    if (!m_pStream) return -1;
    return m_codec.Send(packet);
}

int VideoDecoder::Drain() {
    if (!m_pStream) return -1;
    return m_codec.Drain();
}

int VideoDecoder::ReceiveFrame() {
    if (!m_codec.Context() || !m_pStream) return -1;
    if (m_bLimitQueue && m_queuedFrames > 2 * int64_t{m_fps}) return 0;
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!frame) return -2;
    for (;;) {
        const int received = m_codec.Receive(frame.get());
        // A target past the last frame: that frame still stands there.
        if (received == AVERROR_EOF && m_discarded) {
            frame = std::move(m_discarded);
            m_discardBefore.reset();
            break;
        }
        if (received != 0) return m_queuedFrames;
        if (!Discards(frame)) break;
    }
    ScopedLock queue(&m_queueLock);
    try {
        m_frames.push_back(std::move(frame));
    } catch (const std::bad_alloc&) {
        return -2;
    }
    m_queuedBytes += FrameBytes(m_frames.back().get());
    ++m_framesSinceFlush;
    return ++m_queuedFrames;
}

// True for a frame that ends before the discard target, which then waits
// in m_discarded (replacing the one there) and a new frame takes its place;
// the first frame kept (the one standing at the target) ends the discarding.
bool VideoDecoder::Discards(ffmpeg::FramePtr& frame) {
    if (!m_discardBefore || !m_pStream) return false;
    const int64_t timestamp = FrameTimestamp(frame.get());
    const AVRational timeBase = m_pStream->time_base;
    if (timestamp != AV_NOPTS_VALUE && timeBase.num > 0 && timeBase.den > 0) {
        const double length =
            frame->pkt_duration > 0 ? Seconds(frame->pkt_duration, timeBase) : m_frameInterval / 1000000.0;
        if (Seconds(timestamp, timeBase) + length <= *m_discardBefore + kDiscardTolerance) {
            ffmpeg::FramePtr next(av_frame_alloc());
            if (!next) return false;
            m_discarded = std::move(frame);
            frame = std::move(next);
            return true;
        }
    }
    m_discardBefore.reset();
    m_discarded.reset();
    return false;
}

void VideoDecoder::DiscardBefore(int64_t microseconds) {
    m_discardBefore = static_cast<double>(microseconds) / AV_TIME_BASE;
}

ffmpeg::FramePtr VideoDecoder::PopFrame() {
    ScopedLock queue(&m_queueLock);
    if (m_frames.empty()) return nullptr;
    ffmpeg::FramePtr frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_queuedBytes -= FrameBytes(frame.get());
    --m_queuedFrames;
    return frame;
}

ffmpeg::FramePtr VideoDecoder::TakeFrame() { return PopFrame(); }

bool VideoDecoder::ReturnFrame(ffmpeg::FramePtr frame) {
    if (!frame) return false;
    ScopedLock queue(&m_queueLock);
    try {
        m_frames.push_front(std::move(frame));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_queuedBytes += FrameBytes(m_frames.front().get());
    ++m_queuedFrames;
    return true;
}

void VideoDecoder::KeepLast(ffmpeg::FramePtr frame) {
    if (frame.get() != m_outHolds) m_outHolds = nullptr;
    m_lastFrameView = frame.get();
    m_lastFrame = std::move(frame);
}

bool VideoDecoder::NeedsNewScaler(const AVFrame* frame) const {
    if (frame->width == 0) return false;
    const AVCodecParameters* params = m_pStream ? m_pStream->codecpar : nullptr;
    return ChangesShape(frame) || ColourOf(frame, params) != m_colour;
}

// A new size, displayed shape or pixel format: a frame in another format
// than the scaler reads would make it read planes the frame does not have.
// Aspects are compared by the width they give: 1:1 and none are one shape.
bool VideoDecoder::ChangesShape(const AVFrame* frame) const {
    const bool formatChanged = frame->format != AV_PIX_FMT_NONE && frame->format != m_srcFormat;
    return !m_sws || frame->width != m_srcWidth || frame->height != m_srcHeight || formatChanged ||
           DisplayedWidth(frame->width, PixelAspectOf(m_pStream, frame)) != DisplayedWidth(m_srcWidth, m_pixelAspect);
}

RenderedPicture VideoDecoder::RenderNextFrame(bool reuseLast) {
    ScopedLock lock(&m_lock);
    ffmpeg::FramePtr next = reuseLast ? nullptr : PopFrame();
    AVFrame* frame = next ? next.get() : m_lastFrame.get();
    if (frame && NeedsNewScaler(frame)) {
        // Only a new shape sends the output back to the source size; new
        // colours keep the size asked for, a narrow one included.
        const bool reshaped = ChangesShape(frame);
        m_colour = ColourOf(frame, m_pStream ? m_pStream->codecpar : nullptr);
        if (reshaped) {
            m_pixelAspect = PixelAspectOf(m_pStream, frame);
            SetDecodedSize(frame->width, frame->height);
            if (frame->format != AV_PIX_FMT_NONE) m_srcFormat = frame->format;
        }
        RebuildOutput(reshaped ? SourceWidth() : m_pictureWidth, reshaped ? SourceHeight() : OutputHeight());
    }
    std::optional<double> time;
    // A new frame that cannot be converted is dropped; the last one stays.
    if (frame && m_sws && frame->data[0] && m_outFrame) {
        time = ConvertFrame(frame);
        if (next) KeepLast(std::move(next));
    }
    return {m_outFrame.get(), time};
}

QueuedPicture VideoDecoder::PeekNextFrame() {
    // The stream the time is read from is the picture's, as for a conversion.
    ScopedLock lock(&m_lock);
    ScopedLock queue(&m_queueLock);
    if (m_frames.empty()) return {false, std::nullopt};
    return {true, FrameTime(m_frames.front().get())};
}

void VideoDecoder::SkipNextFrame() {
    ScopedLock lock(&m_lock);
    ffmpeg::FramePtr next = PopFrame();
    if (!next) return;
    TakeInterval(next.get());
    KeepLast(std::move(next));
}

std::optional<double> VideoDecoder::ConvertFrame(AVFrame* frame) {
    // Shown again (paused or stopped): the picture holds this frame already.
    const int rows = m_outHolds == frame ? m_outHeight.load() : Scale(frame);
    m_outHolds = rows > 0 ? frame : nullptr;
    if (rows > 0) TakeInterval(frame);
    return FrameTime(frame);
}

std::optional<double> VideoDecoder::FrameTime(const AVFrame* frame) const {
    if (!m_pStream) return std::nullopt;
    const AVRational timeBase = m_pStream->time_base;
    const int64_t timestamp = FrameTimestamp(frame);
    if (timestamp == AV_NOPTS_VALUE || timeBase.den <= 0 || timeBase.num == 0) return std::nullopt;
    return Seconds(timestamp, timeBase) - m_startOffset;
}

// The frame's own display time becomes the interval until the next.
void VideoDecoder::TakeInterval(const AVFrame* frame) {
    if (!m_pStream) return;
    const AVRational rate = m_pStream->r_frame_rate;
    if (rate.num == 0 || rate.den == 0) return;
    const double base = 1000000.0 / (static_cast<double>(rate.num) / rate.den);
    m_frameInterval = base + frame->repeat_pict * (base * 0.5);
}

int VideoDecoder::Scale(const AVFrame* frame) {
    uint8_t* const scaled[4] = {m_scaled.get()};
    const int scaledStride[4] = {m_scaledStride};
    const bool turn = m_scaled != nullptr;
    const int rows = sws_scale(m_sws.get(), frame->data, frame->linesize, 0, m_srcHeight,
                               turn ? scaled : m_outFrame->data, turn ? scaledStride : m_outFrame->linesize);
    if (turn && rows > 0)
        OrientBgr24(m_scaled.get(), m_scaledStride, m_pictureWidth, m_outFrame->data[0], m_outFrame->linesize[0],
                    m_outWidth, m_outHeight, m_orientation);
    return rows;
}

void VideoDecoder::Flush(bool skipCodecFlush) {
    ScopedLock lock(&m_lock);
    m_discardBefore.reset();
    m_discarded.reset();
    m_codec.Flush(!skipCodecFlush);
    {
        ScopedLock queue(&m_queueLock);
        m_frames.clear();
        m_framesSinceFlush = 0;
        m_queuedFrames = 0;
        m_queuedBytes = 0;
    }
    KeepLast(nullptr);
}

bool VideoDecoder::HasRoom() {
    const int frames = m_queuedFrames;
    return frames < 4 * int64_t{m_fps} && (frames == 0 || m_queuedBytes < kQueueBytes);
}
