#pragma once
// Decodes one video stream into a queue of frames and converts them, one at
// a time, into a persistent 24-bit bitmap of a chosen size.
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

#include "api/media_types.h"
#include "base/critical_lock.h"
#include "base/ffmpeg_ptr.h"
#include "decode/codec_core.h"
#include "decode/video_colour.h"
#include "decode/video_orientation.h"

// What a conversion gave: the output frame (always the same one) and the
// stream time of the frame converted into it, when there was one with a time.
struct RenderedPicture {
    AVFrame* picture;
    std::optional<double> time;
};

// The oldest queued frame, before it is converted: whether there is one, and
// its stream time when it has one.
struct QueuedPicture {
    bool queued;
    std::optional<double> time;
};

// Frees a buffer from calloc.
struct FreeZeroed {
    void operator()(uint8_t* p) const { std::free(p); }
};

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the decoder on stream (which stays the demultiplexer's). Returns
    // the stream's duration in seconds, or 0.0 when it has none or anything
    // failed; the stream counts as video only if GetStreamIndex() is then not
    // -1. Does nothing while a stream is open.
    double Open(AVStream* stream);
    // Back to the empty state: queue, last frame, scaler, codec and pixels go.
    void Reset(bool skipCodecFlush);
    // Creates the output frame if missing; clears the header.
    void Prepare();
    // Rebuilds scaler and pixel buffer for width (rounded down to a multiple
    // of 16, but at least 16) x height, as displayed; a width below 16 is
    // scaled to and widened by repeating columns. The size in use already, or
    // one that cannot be built (none at all, or too large for memory or
    // libswscale), leaves the picture in use as it is.
    void SetOutputSize(int width, int height);
    // 0 when the codec took the packet (or holds it for later); -1 without an
    // open codec or for a null packet; libavcodec's error otherwise. The
    // packet stays the caller's.
    int SendPacket(AVPacket* packet);
    // Sends the end-of-stream signal so the codec gives out the frames it
    // holds; packets are accepted again after the next Flush.
    int Drain();
    // Moves at most one decoded frame into the queue; returns the queue length
    // (unchanged when no frame was ready), 0 when the limited queue is full,
    // -1 without an open codec, -2 when no frame could be allocated.
    int ReceiveFrame();
    // Empties the queue and forgets the last frame; the codec's own buffers
    // are flushed too unless skipCodecFlush. Ends a DiscardBefore.
    void Flush(bool skipCodecFlush);
    // After a seek to the key frame before a target: frames that end before
    // the target (microseconds on the container's timeline, as the
    // demultiplexer seeks) are decoded but never queued, up to the first that
    // is kept, the one standing at the target (the last frame when the input
    // ends first); frames without a time are kept.
    void DiscardBefore(int64_t microseconds);
    // Converts the oldest queued frame (or, with reuseLast or an empty queue,
    // the last one again) into the output picture, turned and mirrored the
    // way the stream says it is displayed.
    RenderedPicture RenderNextFrame(bool reuseLast);
    // The oldest queued frame as RenderNextFrame would convert it next.
    QueuedPicture PeekNextFrame();
    // Takes the oldest queued frame off the queue without converting it, as
    // a picture not to be shown; it becomes the last frame, converted only
    // if it is shown again.
    void SkipNextFrame();
    // Takes the oldest queued frame out of the queue (null when it is empty),
    // and puts a frame back in front of the queue, to be converted next.
    ffmpeg::FramePtr TakeFrame();
    bool ReturnFrame(ffmpeg::FramePtr frame);

    int GetStreamIndex() { return m_streamIndex; }
    double GetFrameInterval() { return m_frameInterval; }
    BITMAPINFOHEADER* GetHeader() { return &m_header; }
    // Below four seconds of frames and below kQueueBytes of them; a queue
    // with no frame always has room, however large one frame is.
    bool HasRoom();
    // What the queued pictures may hold: at 1080p five frames, at 2160p
    // two. That covers a frame that decodes slowly; a file that keeps its
    // sound further behind its pictures is read on past the queue (the
    // engine holds the pictures as packets), and pictures converted soon
    // after they are decoded are still in the cache.
    static constexpr int64_t kQueueBytes = int64_t{16} << 20;
    // A packet the codec refused for now waits in the decoder; no further
    // packet may be read for it until it has been taken.
    bool HoldsPacket() const { return m_codec.HoldsPacket(); }

    // Any thread. The source size is what the last frame (or the stream)
    // stated, as displayed: the width stretched by the pixel aspect ratio,
    // then a quarter turn swaps the two. The output size is what the picture
    // is converted to.
    int SourceWidth() const { return m_shownWidth; }
    int SourceHeight() const { return m_shownHeight; }
    int OutputWidth() const { return m_outWidth; }
    int OutputHeight() const { return m_outHeight; }
    // Height first, so whoever sees the new width sees the new height too.
    // The size as displayed, for a stream with no picture to turn.
    void SetSourceSize(int width, int height);
    // Decode on threads of libavcodec's own from the next Open on (playback);
    // without, on the caller's thread (a thumbnail's first picture).
    void SetThreaded(bool threaded) { m_bThreaded = threaded; }
    // Open builds the picture at the source size unless told not to, for a
    // caller that sets its own size right after (a thumbnail): the scaler
    // for a large source costs more than the first picture's scaling.
    void SetPictureOnOpen(bool build) { m_bPictureOnOpen = build; }
    // Bounds the queue to two seconds of frames (until the next Reset).
    void SetLimitQueue(bool limit) { m_bLimitQueue = limit; }
    bool LimitsQueue() const { return m_bLimitQueue; }
    bool IsStillImage() const { return m_bStillImage; }
    int QueuedFrames() const { return m_queuedFrames; }
    // Bytes of picture data the queued frames hold.
    int64_t QueuedBytes() const { return m_queuedBytes; }
    int FramesSinceFlush() const { return m_framesSinceFlush; }
    // The codec has given out every frame of the drained input.
    bool CodecEnded() const { return m_codec.Ended(); }
    // The stream's start time in seconds, subtracted from every frame's.
    double StartOffset() const { return m_startOffset; }
    // The frame last converted, kept to convert again; null when none. Other
    // threads may only test it for null.
    AVFrame* LastFrame() const { return m_lastFrameView; }

private:
    // Everything a conversion writes through, built whole before it takes
    // the place of the one in use.
    struct Picture {
        ffmpeg::SwsContextPtr sws;
        std::unique_ptr<uint8_t, FreeZeroed> pixels;
        ffmpeg::BytesPtr scaled;
        int scaledStride = 0;
        uint8_t* planes[4] = {};
        int lineSizes[4] = {};
    };

    ffmpeg::FramePtr PopFrame();
    void KeepLast(ffmpeg::FramePtr frame);
    bool NeedsNewScaler(const AVFrame* frame) const;
    bool ChangesShape(const AVFrame* frame) const;
    bool Discards(ffmpeg::FramePtr& frame);
    std::optional<double> ConvertFrame(AVFrame* frame);
    std::optional<double> FrameTime(const AVFrame* frame) const;
    void TakeInterval(const AVFrame* frame);
    // Scales frame into the picture; the rows libswscale wrote.
    int Scale(const AVFrame* frame);
    void SetDecodedSize(int width, int height);
    // SetOutputSize for a new source or new colours, where the picture in
    // use no longer fits: when the new one cannot be built, an empty 0 x 0
    // picture converts nothing.
    void RebuildOutput(int width, int height);
    // The picture for a width already rounded to the step, scaled
    // pictureWidth wide; false when it cannot be built.
    bool BuildPicture(int width, int pictureWidth, int height, Picture& built) const;
    void InstallPicture(Picture built, int width, int pictureWidth, int height);
    void ReleasePicture();

    CodecCore m_codec;
    AVStream* m_pStream = nullptr;
    ffmpeg::SwsContextPtr m_sws;
    ffmpeg::FramePtr m_outFrame;
    std::unique_ptr<uint8_t, FreeZeroed> m_pixels;
    // What the scaler writes when the picture must still be turned, mirrored
    // or widened into m_pixels; empty otherwise.
    ffmpeg::BytesPtr m_scaled;
    int m_scaledStride = 0;
    // The width the picture is scaled to, as displayed: the output width, or
    // less for one narrower than the 16-pixel step, widened to it.
    int m_pictureWidth = 0;
    VideoOrientation m_orientation;
    AVRational m_pixelAspect{0, 1};
    VideoColour m_colour;
    ffmpeg::FramePtr m_lastFrame;
    // The frame the picture was last converted from (m_lastFrame or the one
    // about to become it), none once the picture is rebuilt.
    const AVFrame* m_outHolds = nullptr;
    std::atomic<AVFrame*> m_lastFrameView{nullptr};
    std::atomic<int> m_streamIndex{-1};
    int m_srcFormat = AV_PIX_FMT_YUV420P;
    std::atomic<int> m_fps{30};
    std::atomic<double> m_frameInterval{33333.0};
    std::atomic<int> m_srcWidth{0};
    std::atomic<int> m_srcHeight{0};
    std::atomic<int> m_shownWidth{0};
    std::atomic<int> m_shownHeight{0};
    std::atomic<int> m_outWidth{0};
    std::atomic<int> m_outHeight{0};
    std::atomic<bool> m_bLimitQueue{false};
    std::atomic<bool> m_bStillImage{false};
    bool m_bThreaded = false;
    bool m_bPictureOnOpen = true;
    std::atomic<int> m_queuedFrames{0};
    std::atomic<int64_t> m_queuedBytes{0};
    std::atomic<int> m_framesSinceFlush{0};
    std::atomic<double> m_startOffset{0.0};
    // The target of a DiscardBefore in seconds; none when not discarding.
    std::optional<double> m_discardBefore;
    // The last frame dropped before the target, shown if no later one comes.
    ffmpeg::FramePtr m_discarded;
    BITMAPINFOHEADER m_header{};
    // The picture: scaler, buffers, header, output frame and last frame. A
    // conversion holds it throughout.
    CriticalLock m_lock;
    // The queue and its counts, apart from m_lock so that frames arrive
    // while a picture is converted. Taken after m_lock, never before it.
    CriticalLock m_queueLock;
    std::deque<ffmpeg::FramePtr> m_frames;
};
