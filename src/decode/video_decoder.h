#pragma once
// Decodes one video stream into a queue of frames and converts them, one at
// a time, into a persistent 24-bit bitmap of a chosen size.
#include <atomic>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "api/media_types.h"
#include "base/critical_lock.h"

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
    // Creates the lock, header and output frame if missing; clears the header.
    void Prepare();
    // Rebuilds scaler and pixel buffer for width (rounded down to a multiple
    // of 16) x height. If that fails the picture becomes an empty 0 x 0 one
    // that converts nothing.
    void SetOutputSize(int width, int height);
    // libavcodec's result; -1 without an open codec or for a null packet. The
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
    // are flushed too unless skipCodecFlush.
    void Flush(bool skipCodecFlush);
    // Converts the oldest queued frame (or, with reuseLast or an empty queue,
    // the last one again) into the output picture and writes its time in
    // seconds to *clock when it has one. Always returns the output frame.
    AVFrame* RenderNextFrame(std::atomic<double>* clock, bool reuseLast);

    int GetStreamIndex() { return m_streamIndex; }
    double GetFrameInterval() { return m_frameInterval; }
    BITMAPINFOHEADER* GetHeader() { return m_pHeader; }
    bool HasRoom();

    // Read and written by the engine directly, from several threads.
    std::atomic<int> m_srcWidth{0};
    std::atomic<int> m_srcHeight{0};
    std::atomic<int> m_outWidth{0};
    std::atomic<int> m_outHeight{0};
    std::atomic<bool> m_bLimitQueue{false};
    std::atomic<bool> m_bStillImage{false};
    std::atomic<int> m_queuedFrames{0};
    std::atomic<int> m_framesSinceFlush{0};
    std::atomic<double> m_startOffset{0.0};
    // Written under the lock; other threads may only test it for null.
    std::atomic<AVFrame*> m_pLastFrame{nullptr};

private:
    AVFrame* PopFrame(bool reuseLast);
    bool NeedsNewScaler(const AVFrame* frame) const;
    void ConvertFrame(AVFrame* frame, std::atomic<double>* clock);
    bool BuildPicture(int width, int height);
    void ReleasePicture();
    void ClearQueue();

    const AVCodec* m_pCodec = nullptr;
    AVStream* m_pStream = nullptr;
    AVCodecContext* m_pCodecCtx = nullptr;
    SwsContext* m_pSws = nullptr;
    AVFrame* m_pOutFrame = nullptr;
    uint8_t* m_pPixels = nullptr;
    std::atomic<int> m_streamIndex{-1};
    int m_srcFormat = AV_PIX_FMT_YUV420P;
    std::atomic<int> m_fps{30};
    std::atomic<double> m_frameInterval{33333.0};
    BITMAPINFOHEADER* m_pHeader = nullptr;
    CriticalLock* m_pLock = nullptr;
    std::deque<AVFrame*> m_frames;
};
