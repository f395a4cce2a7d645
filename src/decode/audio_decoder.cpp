#include "decode/audio_decoder.h"

#include <algorithm>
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

AudioDecoder::AudioDecoder() : m_frame(av_frame_alloc()) {}

AudioDecoder::~AudioDecoder() { Close(); }

double AudioDecoder::Open(AVStream* stream) {
    Close();
    if (!stream) return 0.0;
    ScopedLock hold(&m_lock);
    m_pStream = stream;
    m_streamIndex = stream->index;
    if (!m_codec.Open(stream->codecpar)) return 0.0;
    AVCodecContext* context = m_codec.Context();
    m_channels = context->ch_layout.nb_channels;
    FillWaveFormat(&m_waveFormat, m_channels, context->sample_rate);
    return ConfigureOutput();
}

double AudioDecoder::ConfigureOutput() {
    AVCodecContext* context = m_codec.Context();
    if (!m_pStream || !context) return 0.0;
    const int channels = m_waveFormat.nChannels;
    const int rate = static_cast<int>(m_waveFormat.nSamplesPerSec);
    m_capacity = 4 * av_samples_get_buffer_size(nullptr, channels, rate, AV_SAMPLE_FMT_S16, 0);

    m_convBuf.reset(static_cast<uint8_t*>(av_mallocz(m_capacity)));
    if (!m_convBuf) return 0.0;

    m_outLayout = channels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
    uint64_t inMask = NativeMask(context->ch_layout);
    if (inMask == 0) inMask = m_outLayout;

    m_swr.reset();
    AVChannelLayout outLayout{};
    AVChannelLayout inLayout{};
    av_channel_layout_from_mask(&outLayout, m_outLayout);
    av_channel_layout_from_mask(&inLayout, inMask);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout, context->sample_fmt,
                        context->sample_rate, 0, nullptr);
    m_swr.reset(swr);
    if (!m_swr) return 0.0;
    m_swrInChannels = inLayout.nb_channels;
    m_swrInFormat = context->sample_fmt;

    const AVRational timeBase = m_pStream->time_base;
    if (m_pStream->start_time != AV_NOPTS_VALUE) m_startOffset = m_pStream->start_time * av_q2d(timeBase);
    if (swr_init(m_swr.get()) != 0) return 0.0;
    if (timeBase.den <= 0 || timeBase.num <= 0 || m_pStream->duration == AV_NOPTS_VALUE) return 0.0;
    return m_pStream->duration * av_q2d(timeBase);
}

int AudioDecoder::SendPacket(AVPacket* packet) { return m_codec.Send(packet); }

int AudioDecoder::Drain() { return m_codec.Drain(); }

int AudioDecoder::DecodeFrames() {
    if (!m_codec.Context() || m_queuedBytes >= m_capacity || !m_convBuf) return -1;
    if (!m_frame || !m_swr) return -2;
    ScopedLock hold(&m_lock);
    while (m_codec.Receive(m_frame.get()) == 0) {
        const bool queued = QueueFrame();
        av_frame_unref(m_frame.get());
        if (!queued) break;
    }
    return 0;
}

// Converts the received frame into one queued chunk; false ends the pass.
bool AudioDecoder::QueueFrame() {
    const AVFrame* frame = m_frame.get();
    const int frameChannels = frame->ch_layout.nb_channels;
    if (frameChannels != m_channels) {
        if (ConfigureOutput() < kMinReconfiguredDuration) return false;
        m_channels = frameChannels;
    }
    // The resampler reads as many planes and samples as it was built for; a
    // frame with fewer channels or another sample layout would be over-read.
    if (!m_swr || !m_convBuf || frameChannels < m_swrInChannels || frame->format != m_swrInFormat) return false;
    uint8_t* out[] = {m_convBuf.get()};
    const int samples = swr_convert(m_swr.get(), out, frame->nb_samples,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples <= 0) return false;
    const int outChannels = m_outLayout == AV_CH_LAYOUT_MONO ? 1 : 2;
    const int bytes = av_samples_get_buffer_size(nullptr, outChannels, samples, AV_SAMPLE_FMT_S16, 1);

    try {
        m_chunks.push_back(AudioChunk{{m_convBuf.get(), m_convBuf.get() + bytes}, 0, static_cast<double>(frame->pts)});
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_queuedBytes += bytes;
    return true;
}

PcmRead AudioDecoder::ReadPcm(uint8_t* dst, int len) {
    if (!dst) return {-1, std::nullopt, std::nullopt};
    // The stream is checked under the lock: the graph thread replaces it.
    ScopedLock hold(&m_lock);
    if (!m_pStream) return {-1, std::nullopt, std::nullopt};
    std::optional<double> time;
    std::optional<double> start;
    bool first = true;
    const AVRational timeBase = m_pStream->time_base;
    while (len > 0 && !m_chunks.empty()) {
        AudioChunk& chunk = m_chunks.front();
        const int n = static_cast<int>(std::min<size_t>(chunk.Remaining(), static_cast<size_t>(len)));
        std::memcpy(dst, chunk.Unread(), n);
        dst += n;
        len -= n;
        m_queuedBytes -= n;
        if (chunk.pts != static_cast<double>(AV_NOPTS_VALUE) && timeBase.num > 0) {
            time = av_q2d(timeBase) * chunk.pts - m_startOffset;
            if (first && m_waveFormat.nAvgBytesPerSec > 0)
                start = *time + static_cast<double>(chunk.readOffset) / m_waveFormat.nAvgBytesPerSec;
        }
        first = false;
        chunk.readOffset += n;
        if (chunk.Remaining() == 0) m_chunks.pop_front();
    }
    std::memset(dst, 0, len);
    return {len, time, start, m_waveFormat.nAvgBytesPerSec};
}

void AudioDecoder::ClearQueue() {
    m_chunks.clear();
    m_queuedBytes = 0;
}

void AudioDecoder::Flush() {
    ScopedLock hold(&m_lock);
    m_codec.Flush();
    ClearQueue();
}

void AudioDecoder::Close() {
    Flush();
    ScopedLock hold(&m_lock);
    m_codec.Close();
    m_swr.reset();
    m_convBuf.reset();
    m_pStream = nullptr;
    m_startOffset = 0.0;
    m_streamIndex = -1;
    m_channels = 0;
}

bool AudioDecoder::HasRoom() { return m_queuedBytes < m_capacity; }

int AudioDecoder::GetStreamIndex() { return m_streamIndex; }

WAVEFORMATEX* AudioDecoder::GetWaveFormat() { return &m_waveFormat; }

AVCodecID AudioDecoder::GetCodecId() {
    const AVCodecContext* context = m_codec.Context();
    return context ? context->codec_id : AV_CODEC_ID_NONE;
}

int AudioDecoder::GetQueuedBytes() { return m_queuedBytes; }
