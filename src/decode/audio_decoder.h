#pragma once
// Decodes one audio stream into interleaved signed 16-bit PCM (one or two
// channels, the stream's own rate when it lies between 8000 Hz and the most
// a sound output takes, else the nearest such rate) and queues it as
// timestamped chunks until the feed thread pulls it with ReadPcm.
//
// Threads: the graph thread opens, feeds, decodes and flushes; the feed
// thread calls ReadPcm at any time, across files. m_lock guards the queue,
// its byte count, the resampler, the conversion buffer and the stream fields.
// It is a leaf lock: nothing else is taken while it is held.
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>

#include "api/media_types.h"
#include "base/critical_lock.h"
#include "base/ffmpeg_ptr.h"
#include "decode/audio_chunk.h"
#include "decode/audio_timeline.h"
#include "decode/codec_core.h"

// What a pull gave: how many bytes at its end are silence (-1: nothing was
// written), the stream time of the last chunk read from, when it had one,
// the stream time of the pull's first byte, when its chunk had one, and the
// byte rate of the PCM.
struct PcmRead {
    int silentBytes;
    std::optional<double> time;
    std::optional<double> start;
    uint32_t bytesPerSecond = 0;
};

class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Closes, then opens a decoder and a resampler for stream. The stream's
    // duration in seconds, or 0.0 when a step failed or the duration is not
    // known; what was built stays until the next Close.
    double Open(AVStream* stream);
    void Close();
    // Drops every queued chunk and the codec's buffered data; ends a
    // DiscardBefore.
    void Flush();
    // After a seek to a key point before a target: PCM before the target
    // (microseconds on the container's timeline, as the demultiplexer seeks)
    // is never queued, and the chunk that straddles it starts at it. Ends at
    // the first PCM kept; PCM without a time is kept.
    void DiscardBefore(int64_t microseconds);
    // 0 when the codec took the packet (or holds it for later); -1 without a
    // codec context or packet; libavcodec's error otherwise. The packet stays
    // the caller's.
    int SendPacket(AVPacket* packet);
    // Queues every frame the codec has ready. 0 when done; -1 without a codec
    // context, at or above the budget, or without a conversion buffer; -2
    // when the lock, the frame, the resampler or the format record is missing.
    int DecodeFrames();
    // Fills dst with len bytes of queued PCM, zero-filling what the queue
    // cannot cover. Silent bytes -1 (dst untouched) for a null dst or no
    // open stream. from: the stream time the pull goes on from (where the
    // sound before it ended, or the start); queued sound that begins later
    // is preceded by timed silence up to its time, which the pull's start
    // then tells.
    PcmRead ReadPcm(uint8_t* dst, int len, std::optional<double> from = std::nullopt);
    // Below the budget, or the stream cannot be decoded at all (it never
    // fills the queue, so it holds up no reading).
    bool HasRoom();
    // While the pictures starve (a decoder that holds many packets back at
    // a low rate), the queue may grow to a few times its budget, so the
    // packets the pictures wait for are read (the graph thread).
    void StretchBudget(bool stretched) { m_bStretched = stretched; }
    // A packet the codec refused for now waits in the decoder; no further
    // packet may be read for it until it has been taken. A stream that cannot
    // be decoded takes every packet and drops it, so it holds none.
    bool HoldsPacket() const { return m_codec.HoldsPacket(); }
    int GetStreamIndex();
    // The same record for the decoder's whole life; keeps the last stream's
    // format after Close.
    WAVEFORMATEX* GetWaveFormat();
    // The open codec context's codec id; AV_CODEC_ID_NONE without one.
    AVCodecID GetCodecId();
    // Sends the codec the end-of-stream packet so it gives out its last
    // frames; -1 without a codec context. A later Flush makes the codec take
    // packets again.
    int Drain();
    // PCM bytes in the queue; any thread.
    int GetQueuedBytes();
    // The codec has given out every frame of the drained input, or the
    // stream's sound cannot be converted (it will never give any).
    bool CodecEnded();

private:
    double ConfigureOutput();
    // A resampler from the given input to the output format; false when
    // none could be built (and none is left).
    bool BuildResampler(const AVChannelLayout& layout, int format, int rate);
    // Makes the conversion buffer hold at least bytes; false when it cannot.
    bool FitConversion(int64_t bytes);
    void ClearQueue();
    bool QueueFrame();
    void FlushResampler();
    // What the resampler holds back, in the stream's time base.
    int64_t ResamplerHeld();
    // Queues samples of converted output from the conversion buffer.
    bool QueueChunk(int samples, int64_t pts);
    int SamplesToDiscard(int samples, int64_t pts);
    int GapBytes(double seconds, int len) const;
    int64_t Budget() const;

    CodecCore m_codec;
    AVStream* m_pStream = nullptr;
    ffmpeg::FramePtr m_frame;
    ffmpeg::SwrContextPtr m_swr;
    WAVEFORMATEX m_waveFormat{};
    ffmpeg::BytesPtr m_convBuf;
    int64_t m_convBytes = 0;
    std::atomic<int32_t> m_streamIndex{-1};
    int32_t m_capacity = 0;
    std::atomic<bool> m_bStretched{false};
    uint64_t m_outLayout = AV_CH_LAYOUT_STEREO;
    double m_startOffset = 0.0;
    CriticalLock m_lock;
    std::atomic<int32_t> m_queuedBytes{0};
    std::deque<AudioChunk> m_chunks;
    int32_t m_channels = 0;
    // What the resampler was last built to read, so no frame is over-read.
    int32_t m_swrInChannels = 0;
    int m_swrInFormat = AV_SAMPLE_FMT_NONE;
    int m_swrInRate = 0;
    // Set while a resampler is ready to convert the open stream.
    std::atomic<bool> m_bDecodes{false};
    // The end of the stream was reached and the resampler's rest queued.
    bool m_bResamplerFlushed = false;
    // The frames' times, continuous across joins in the stream.
    AudioTimeline m_timeline;
    // A frame came in another format than the stream's parameters state:
    // the codec may have taken headers of its own from the stream.
    bool m_bHeadersChanged = false;
    // The target of a DiscardBefore in seconds; none when not discarding.
    std::optional<double> m_discardBefore;
};
