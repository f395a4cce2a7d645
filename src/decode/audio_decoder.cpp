#include "decode/audio_decoder.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr uint16_t kOutputBits = 16;
constexpr int kDefaultRate = 44100;
constexpr int kSendRetries = 32;
// A re-configuration whose result is below this (the float constant) drops
// the frame; streams without a known duration report 0.0 and never switch.
constexpr double kMinReconfiguredDuration = static_cast<double>(0.1f);

// The layout as a channel mask; 0 when the layout has none.
uint64_t NativeMask(const AVChannelLayout& layout) {
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

void FillWaveFormat(WAVEFORMATEX* format, int channels, int rate) {
    format->nChannels = static_cast<uint16_t>(channels);
    if (format->nChannels == 0 || format->nChannels > 2) format->nChannels = 2;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nSamplesPerSec = rate == 0 ? kDefaultRate : static_cast<uint32_t>(rate);
    format->wBitsPerSample = kOutputBits;
    format->nBlockAlign = static_cast<uint16_t>(format->nChannels * format->wBitsPerSample / 8);
    format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
}

}  // namespace

AudioDecoder::AudioDecoder() {
    m_pLock = new (std::nothrow) CriticalLock;
    m_pWaveFormat = new (std::nothrow) WAVEFORMATEX{};
    m_pFrame = av_frame_alloc();
}

AudioDecoder::~AudioDecoder() {
    Close();
    delete m_pLock;
    delete m_pWaveFormat;
    av_frame_free(&m_pFrame);
}

double AudioDecoder::Open(AVStream* stream) {
    Close();
    if (!stream || !m_pLock || !m_pWaveFormat) return 0.0;
    ScopedLock hold(m_pLock);
    m_pStream = stream;
    m_streamIndex = stream->index;
    m_pCodecCtx = avcodec_alloc_context3(nullptr);
    if (!m_pCodecCtx) return 0.0;
    if (avcodec_parameters_to_context(m_pCodecCtx, stream->codecpar) < 0) return 0.0;
    m_pCodec = avcodec_find_decoder(m_pCodecCtx->codec_id);
    if (!m_pCodec) return 0.0;
    if (avcodec_open2(m_pCodecCtx, m_pCodec, nullptr) != 0) return 0.0;
    m_channels = m_pCodecCtx->ch_layout.nb_channels;
    FillWaveFormat(m_pWaveFormat, m_channels, m_pCodecCtx->sample_rate);
    return ConfigureOutput();
}

double AudioDecoder::ConfigureOutput() {
    if (!m_pStream || !m_pWaveFormat) return 0.0;
    const int channels = m_pWaveFormat->nChannels;
    const int rate = static_cast<int>(m_pWaveFormat->nSamplesPerSec);
    m_capacity = 4 * av_samples_get_buffer_size(nullptr, channels, rate, AV_SAMPLE_FMT_S16, 0);

    av_freep(&m_pConvBuf);
    m_pConvBuf = static_cast<uint8_t*>(av_malloc(m_capacity));
    if (!m_pConvBuf) return 0.0;
    std::memset(m_pConvBuf, 0, m_capacity);

    m_outLayout = channels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
    uint64_t inMask = NativeMask(m_pCodecCtx->ch_layout);
    if (inMask == 0) inMask = m_outLayout;

    swr_free(&m_pSwr);
    AVChannelLayout outLayout{};
    AVChannelLayout inLayout{};
    av_channel_layout_from_mask(&outLayout, m_outLayout);
    av_channel_layout_from_mask(&inLayout, inMask);
    swr_alloc_set_opts2(&m_pSwr, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout, m_pCodecCtx->sample_fmt,
                        m_pCodecCtx->sample_rate, 0, nullptr);
    if (!m_pSwr) return 0.0;
    m_swrInChannels = inLayout.nb_channels;
    m_swrInFormat = m_pCodecCtx->sample_fmt;

    const AVRational timeBase = m_pStream->time_base;
    if (m_pStream->start_time != AV_NOPTS_VALUE) m_startOffset = m_pStream->start_time * av_q2d(timeBase);
    if (swr_init(m_pSwr) != 0) return 0.0;
    if (timeBase.den <= 0 || timeBase.num <= 0 || m_pStream->duration == AV_NOPTS_VALUE) return 0.0;
    return m_pStream->duration * av_q2d(timeBase);
}

int AudioDecoder::SendPacket(AVPacket* packet) {
    if (!m_pCodecCtx || !packet) return -1;
    int result = avcodec_send_packet(m_pCodecCtx, packet);
    for (int retry = 0; result == AVERROR(EAGAIN) && retry < kSendRetries; ++retry)
        result = avcodec_send_packet(m_pCodecCtx, packet);
    return result;
}

int AudioDecoder::Drain() {
    if (!m_pCodecCtx) return -1;
    return avcodec_send_packet(m_pCodecCtx, nullptr);
}

int AudioDecoder::DecodeFrames() {
    if (!m_pCodecCtx || m_queuedBytes >= m_capacity || !m_pConvBuf) return -1;
    if (!m_pLock || !m_pFrame || !m_pSwr || !m_pWaveFormat) return -2;
    ScopedLock hold(m_pLock);
    while (avcodec_receive_frame(m_pCodecCtx, m_pFrame) == 0) {
        const bool queued = QueueFrame();
        av_frame_unref(m_pFrame);
        if (!queued) break;
    }
    return 0;
}

// Converts the received frame into one queued chunk; false ends the pass.
bool AudioDecoder::QueueFrame() {
    const int frameChannels = m_pFrame->ch_layout.nb_channels;
    if (frameChannels != m_channels) {
        if (ConfigureOutput() < kMinReconfiguredDuration) return false;
        m_channels = frameChannels;
    }
    // The resampler reads as many planes and samples as it was built for; a
    // frame with fewer channels or another sample layout would be over-read.
    if (!m_pSwr || !m_pConvBuf || frameChannels < m_swrInChannels || m_pFrame->format != m_swrInFormat)
        return false;
    uint8_t* out[] = {m_pConvBuf};
    const int samples = swr_convert(m_pSwr, out, m_pFrame->nb_samples,
                                    const_cast<const uint8_t**>(m_pFrame->extended_data), m_pFrame->nb_samples);
    if (samples <= 0) return false;
    const int outChannels = m_outLayout == AV_CH_LAYOUT_MONO ? 1 : 2;
    const int bytes = av_samples_get_buffer_size(nullptr, outChannels, samples, AV_SAMPLE_FMT_S16, 1);

    AudioChunk* chunk = new (std::nothrow) AudioChunk;
    if (!chunk) return false;
    chunk->Assign(m_pConvBuf, bytes, static_cast<double>(m_pFrame->pts));
    try {
        m_chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
        delete chunk;
        return false;
    }
    m_queuedBytes += bytes;
    return true;
}

int AudioDecoder::ReadPcm(uint8_t* dst, int len, std::atomic<double>* clock) {
    if (!dst || !m_pLock) return -1;
    // The stream is checked under the lock: the graph thread replaces it.
    ScopedLock hold(m_pLock);
    if (!m_pStream) return -1;
    while (m_pStream && len > 0 && !m_chunks.empty()) {
        AudioChunk* chunk = m_chunks.front();
        if (!chunk) break;
        const int n = chunk->m_size <= len ? chunk->m_size : len;
        if (chunk->m_pData) std::memcpy(dst, chunk->m_pData, n);
        dst += n;
        len -= n;
        m_queuedBytes -= n;
        const AVRational timeBase = m_pStream->time_base;
        if (chunk->m_pts != static_cast<double>(AV_NOPTS_VALUE) && timeBase.num > 0 && clock)
            clock->store(av_q2d(timeBase) * chunk->m_pts - m_startOffset);
        if (chunk->m_size <= n) {
            m_chunks.pop_front();
            delete chunk;
        } else {
            chunk->m_size -= n;
            if (chunk->m_pData) std::memmove(chunk->m_pData, chunk->m_pData + n, chunk->m_size);
        }
    }
    std::memset(dst, 0, len);
    return len;
}

void AudioDecoder::ClearQueue() {
    while (!m_chunks.empty()) {
        delete m_chunks.front();
        m_chunks.pop_front();
    }
    m_queuedBytes = 0;
}

void AudioDecoder::Flush() {
    if (!m_pLock) return;
    ScopedLock hold(m_pLock);
    // A context whose open failed has nothing to flush, and libavcodec
    // crashes when asked to.
    if (m_pCodecCtx && avcodec_is_open(m_pCodecCtx)) avcodec_flush_buffers(m_pCodecCtx);
    ClearQueue();
}

void AudioDecoder::Close() {
    Flush();
    if (!m_pLock) return;
    ScopedLock hold(m_pLock);
    avcodec_free_context(&m_pCodecCtx);
    swr_free(&m_pSwr);
    av_freep(&m_pConvBuf);
    m_pStream = nullptr;
    m_startOffset = 0.0;
    m_streamIndex = -1;
    m_channels = 0;
}

bool AudioDecoder::HasRoom() { return m_queuedBytes < m_capacity; }

int AudioDecoder::GetStreamIndex() { return m_streamIndex; }

WAVEFORMATEX* AudioDecoder::GetWaveFormat() { return m_pWaveFormat; }

AVCodecID AudioDecoder::GetCodecId() { return m_pCodecCtx ? m_pCodecCtx->codec_id : AV_CODEC_ID_NONE; }

int AudioDecoder::GetQueuedBytes() { return m_queuedBytes; }
