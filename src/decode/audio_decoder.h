#pragma once
// Decodes one audio stream into interleaved signed 16-bit PCM (one or two
// channels, the stream's own rate) and queues it as timestamped chunks until
// the feed thread pulls it with ReadPcm.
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
    // Drops every queued chunk and the codec's buffered data.
    void Flush();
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
    // open stream.
    PcmRead ReadPcm(uint8_t* dst, int len);
    bool HasRoom();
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
    // The codec has given out every frame of the drained input.
    bool CodecEnded() const { return m_codec.Ended(); }

private:
    double ConfigureOutput();
    void ClearQueue();
    bool QueueFrame();

    CodecCore m_codec;
    AVStream* m_pStream = nullptr;
    ffmpeg::FramePtr m_frame;
    ffmpeg::SwrContextPtr m_swr;
    WAVEFORMATEX m_waveFormat{};
    ffmpeg::BytesPtr m_convBuf;
    std::atomic<int32_t> m_streamIndex{-1};
    int32_t m_capacity = 0;
    uint64_t m_outLayout = AV_CH_LAYOUT_STEREO;
    double m_startOffset = 0.0;
    CriticalLock m_lock;
    std::atomic<int32_t> m_queuedBytes{0};
    std::deque<AudioChunk> m_chunks;
    int32_t m_channels = 0;
    // What the resampler was last built to read, so no frame is over-read.
    int32_t m_swrInChannels = 0;
    int m_swrInFormat = AV_SAMPLE_FMT_NONE;
};
