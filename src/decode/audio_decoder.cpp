#include "decode/audio_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// A timestamp moved back by by; none stays none.
int64_t EarlierBy(int64_t pts, int64_t by) { return pts == AV_NOPTS_VALUE ? pts : pts - by; }

constexpr uint16_t kOutputBits = 16;
constexpr int kDefaultRate = 44100;
// The rates the PCM is given out at; a stream outside them is resampled to
// the nearest.
constexpr int kMinOutputRate = 8000;
constexpr int kMaxOutputRate = 200000;
// Above this a stream is refused: resampling it down would cost a filter of
// hundreds of megabytes, and no real recording runs this fast.
constexpr int kMaxStreamRate = 3072000;
// The queue holds about this many seconds of output.
constexpr int64_t kBudgetSeconds = 4;
// Sound that comes later than where the sound before it ended (a stream
// that starts after the video, a hole in its timestamps) is preceded by
// silence, so the time heard runs on; shorter gaps are the rounding of frame
// times, and longer ones a jump in the timestamps rather than a pause.
constexpr double kShortestGap = 0.04;
constexpr double kLongestGap = 10.0;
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
    const int playable = rate == 0 ? kDefaultRate : std::clamp(rate, kMinOutputRate, kMaxOutputRate);
    format->nSamplesPerSec = static_cast<uint32_t>(playable);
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
    if (!m_codec.Open(stream->codecpar, stream->time_base)) return 0.0;
    AVCodecContext* context = m_codec.Context();
    m_channels = context->ch_layout.nb_channels;
    FillWaveFormat(&m_waveFormat, m_channels, context->sample_rate);
    m_timeline.Start(stream->time_base, context->sample_rate);
    return ConfigureOutput();
}

double AudioDecoder::ConfigureOutput() {
    AVCodecContext* context = m_codec.Context();
    m_bDecodes = false;
    if (!m_pStream || !context || context->sample_rate > kMaxStreamRate) return 0.0;
    const int channels = m_waveFormat.nChannels;
    const int rate = static_cast<int>(m_waveFormat.nSamplesPerSec);
    const int64_t budget = kBudgetSeconds * av_samples_get_buffer_size(nullptr, channels, rate, AV_SAMPLE_FMT_S16, 0);
    static_assert(kBudgetSeconds * kMaxOutputRate * 2 * 2 * 2 < INT32_MAX, "the budget fits its counter");
    if (budget <= 0) return 0.0;
    m_capacity = static_cast<int32_t>(budget);
    if (!FitConversion(m_capacity)) return 0.0;

    m_outLayout = channels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
    const AVRational timeBase = m_pStream->time_base;
    if (m_pStream->start_time != AV_NOPTS_VALUE) m_startOffset = m_pStream->start_time * av_q2d(timeBase);
    if (!BuildResampler(context->ch_layout, context->sample_fmt, context->sample_rate)) return 0.0;
    if (timeBase.den <= 0 || timeBase.num <= 0 || m_pStream->duration == AV_NOPTS_VALUE) return 0.0;
    return m_pStream->duration * av_q2d(timeBase);
}

bool AudioDecoder::BuildResampler(const AVChannelLayout& layout, int format, int rate) {
    m_swr.reset();
    m_bDecodes = false;
    AVChannelLayout outLayout{};
    AVChannelLayout inLayout{};
    av_channel_layout_from_mask(&outLayout, m_outLayout);
    // A layout that names no positions is taken as the usual one for its
    // channel count, so every channel is read; one with no channels at all as
    // the output's.
    if (NativeMask(layout) != 0)
        av_channel_layout_from_mask(&inLayout, NativeMask(layout));
    else if (layout.nb_channels > 0)
        av_channel_layout_default(&inLayout, layout.nb_channels);
    else
        av_channel_layout_from_mask(&inLayout, m_outLayout);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, static_cast<int>(m_waveFormat.nSamplesPerSec), &inLayout,
                        static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    m_swr.reset(swr);
    if (!m_swr) return false;
    m_swrInChannels = inLayout.nb_channels;
    m_swrInFormat = format;
    m_swrInRate = rate;
    if (swr_init(m_swr.get()) != 0) {
        m_swr.reset();
        return false;
    }
    m_bDecodes = true;
    return true;
}

bool AudioDecoder::FitConversion(int64_t bytes) {
    if (m_convBuf && bytes <= m_convBytes) return true;
    m_convBuf.reset();
    m_convBytes = 0;
    if (bytes <= 0 || bytes > INT_MAX) return false;
    m_convBuf.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes))));
    if (!m_convBuf) return false;
    m_convBytes = bytes;
    return true;
}

// Its codec would keep what a stream that cannot be converted is sent, its
// frames never taken, and soon refuse packets for good, holding up the
// reading of every other stream.
int AudioDecoder::SendPacket(AVPacket* packet) {
    if (m_streamIndex != -1 && m_codec.Context() && !m_bDecodes) return 0;
    return m_codec.Send(packet);
}

bool AudioDecoder::CodecEnded() {
    // Under the lock: a resampler being rebuilt for a new layout is not yet
    // one that failed.
    ScopedLock hold(&m_lock);
    return !m_bDecodes || m_codec.Ended();
}

int AudioDecoder::Drain() { return m_codec.Drain(); }

int AudioDecoder::DecodeFrames() {
    if (!m_codec.Context() || m_queuedBytes >= Budget() || !m_convBuf) return -1;
    if (!m_frame || !m_swr) return -2;
    ScopedLock hold(&m_lock);
    int received;
    while ((received = m_codec.Receive(m_frame.get())) == 0) {
        const bool queued = QueueFrame();
        av_frame_unref(m_frame.get());
        if (!queued) break;
    }
    if (received == AVERROR_EOF) FlushResampler();
    return 0;
}

// Converts the received frame into one queued chunk; false ends the pass.
bool AudioDecoder::QueueFrame() {
    const AVFrame* frame = m_frame.get();
    const int frameChannels = frame->ch_layout.nb_channels;
    const AVCodecParameters* params = m_pStream->codecpar;
    if (frameChannels != params->ch_layout.nb_channels || frame->sample_rate != params->sample_rate)
        m_bHeadersChanged = true;
    if (frameChannels != m_channels) {
        if (ConfigureOutput() < kMinReconfiguredDuration) return false;
        m_channels = frameChannels;
    }
    // The resampler reads as many planes and samples as it was built for; a
    // frame in another layout, sample format or rate gets one built for it.
    const bool fits = frameChannels == m_swrInChannels && frame->format == m_swrInFormat &&
                      (frame->sample_rate == 0 || frame->sample_rate == m_swrInRate);
    if (!fits && !BuildResampler(frame->ch_layout, frame->format, frame->sample_rate)) return false;
    if (!m_swr || frame->nb_samples <= 0) return false;
    // However long the frame, the buffer is made to hold all it converts to.
    const int outChannels = m_outLayout == AV_CH_LAYOUT_MONO ? 1 : 2;
    const int most = swr_get_out_samples(m_swr.get(), frame->nb_samples);
    if (most <= 0 || !FitConversion(int64_t{most} * outChannels * 2)) return false;
    uint8_t* out[] = {m_convBuf.get()};
    const int64_t held = ResamplerHeld();
    const int samples = swr_convert(m_swr.get(), out, most, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
    const int64_t pts = m_timeline.Place(frame->pts, frame->sample_rate, frame->nb_samples);
    return samples > 0 && QueueChunk(samples, EarlierBy(pts, held));
}

// The resampler's filter keeps back the last samples it was given: what it
// puts out first stands that far before the frame it was given with.
int64_t AudioDecoder::ResamplerHeld() {
    const int64_t delay = swr_get_delay(m_swr.get(), m_waveFormat.nSamplesPerSec);
    return av_rescale_q(std::max<int64_t>(delay, 0), AVRational{1, static_cast<int>(m_waveFormat.nSamplesPerSec)},
                        m_pStream->time_base);
}

// What the resampler still holds at the end of the stream (its filter's
// delay) is queued too, or a resampled stream would lose its last moment.
// Its own flush gives nothing until it has been given a filter's length of
// input, so a short stream at a low rate (five samples at 1 Hz) came out
// empty: a filter's length of silence pushes the sound out, and only the
// sound owed is queued.
void AudioDecoder::FlushResampler() {
    if (!m_swr || m_bResamplerFlushed) return;
    m_bResamplerFlushed = true;
    const int64_t owed = swr_get_delay(m_swr.get(), m_waveFormat.nSamplesPerSec);
    if (owed <= 0) return;
    const int64_t held = ResamplerHeld();
    int64_t filter = 0;
    if (av_opt_get_int(m_swr.get(), "filter_size", 0, &filter) < 0 || filter <= 0 || filter > INT_MAX / 2 ||
        swr_inject_silence(m_swr.get(), static_cast<int>(filter * 2)) < 0)
        return;
    const int outChannels = m_outLayout == AV_CH_LAYOUT_MONO ? 1 : 2;
    const int most = swr_get_out_samples(m_swr.get(), 0);
    if (most <= 0 || !FitConversion(int64_t{most} * outChannels * 2)) return;
    uint8_t* out[] = {m_convBuf.get()};
    const int samples = swr_convert(m_swr.get(), out, most, nullptr, 0);
    if (samples > 0) QueueChunk(static_cast<int>(std::min<int64_t>(samples, owed)), EarlierBy(m_timeline.Next(), held));
}

bool AudioDecoder::QueueChunk(int samples, int64_t pts) {
    const int outChannels = m_outLayout == AV_CH_LAYOUT_MONO ? 1 : 2;
    const int skipped = SamplesToDiscard(samples, pts);
    if (skipped == samples) return true;
    const int bytes = av_samples_get_buffer_size(nullptr, outChannels, samples - skipped, AV_SAMPLE_FMT_S16, 1);
    if (bytes <= 0) return false;
    const uint8_t* from = m_convBuf.get() + static_cast<size_t>(skipped) * outChannels * 2;
    double start = static_cast<double>(pts);
    if (skipped > 0) start += skipped / static_cast<double>(m_waveFormat.nSamplesPerSec) / av_q2d(m_pStream->time_base);
    try {
        m_chunks.push_back(AudioChunk{{from, from + bytes}, 0, start});
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_queuedBytes += bytes;
    return true;
}

// How many of the samples converted to start at pts lie before the discard
// target: all of them, some (the chunk straddles it, which ends the
// discarding) or none (which ends it too).
int AudioDecoder::SamplesToDiscard(int samples, int64_t pts) {
    if (!m_discardBefore) return 0;
    const AVRational timeBase = m_pStream->time_base;
    const double rate = m_waveFormat.nSamplesPerSec;
    if (pts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0 || rate <= 0) {
        m_discardBefore.reset();
        return 0;
    }
    const double before = (*m_discardBefore - pts * av_q2d(timeBase)) * rate;
    if (before >= samples) return samples;
    m_discardBefore.reset();
    return before > 0 ? static_cast<int>(before) : 0;
}

void AudioDecoder::DiscardBefore(int64_t microseconds) {
    ScopedLock hold(&m_lock);
    m_discardBefore = static_cast<double>(microseconds) / AV_TIME_BASE;
}

PcmRead AudioDecoder::ReadPcm(uint8_t* dst, int len, std::optional<double> from) {
    if (!dst) return {-1, std::nullopt, std::nullopt};
    // The stream is checked under the lock: the graph thread replaces it.
    ScopedLock hold(&m_lock);
    if (!m_pStream) return {-1, std::nullopt, std::nullopt};
    std::optional<double> time;
    std::optional<double> start;
    bool first = true;
    const AVRational timeBase = m_pStream->time_base;
    const double bytesPerSecond = m_waveFormat.nAvgBytesPerSec;
    // The stream time of the next byte given out.
    std::optional<double> at = from;
    while (len > 0 && !m_chunks.empty()) {
        AudioChunk& chunk = m_chunks.front();
        std::optional<double> chunkAt;
        if (chunk.pts != static_cast<double>(AV_NOPTS_VALUE) && timeBase.num > 0 && bytesPerSecond > 0) {
            time = av_q2d(timeBase) * chunk.pts - m_startOffset;
            chunkAt = *time + static_cast<double>(chunk.readOffset) / bytesPerSecond;
        }
        const int gap = at && chunkAt ? GapBytes(*chunkAt - *at, len) : 0;
        const int n = gap > 0 ? gap : static_cast<int>(std::min<size_t>(chunk.Remaining(), static_cast<size_t>(len)));
        if (first) start = gap > 0 ? at : chunkAt;
        first = false;
        if (gap > 0) {
            std::memset(dst, 0, n);
        } else {
            std::memcpy(dst, chunk.Unread(), n);
            m_queuedBytes -= n;
            chunk.readOffset += n;
            if (chunk.Remaining() == 0) m_chunks.pop_front();
            at = chunkAt;
        }
        if (at) *at += n / bytesPerSecond;
        dst += n;
        len -= n;
    }
    std::memset(dst, 0, len);
    return {len, time, start, m_waveFormat.nAvgBytesPerSec};
}

// The silence that fills a gap of seconds before the next sound, in whole
// frames and at most len bytes; 0 for a gap not to be filled.
int AudioDecoder::GapBytes(double seconds, int len) const {
    if (!(seconds >= kShortestGap && seconds <= kLongestGap)) return 0;
    const int64_t block = std::max<int>(m_waveFormat.nBlockAlign, 1);
    const int64_t bytes = static_cast<int64_t>(seconds * m_waveFormat.nAvgBytesPerSec) / block * block;
    return static_cast<int>(std::min<int64_t>(bytes, len / block * block));
}

void AudioDecoder::ClearQueue() {
    m_chunks.clear();
    m_queuedBytes = 0;
}

void AudioDecoder::Flush() {
    ScopedLock hold(&m_lock);
    // A codec that took new headers from within the stream (the next link of
    // a chained Ogg) would read what comes after a seek by them: it starts
    // again from the stream's own.
    if (m_bHeadersChanged && m_pStream)
        m_codec.Open(m_pStream->codecpar, m_pStream->time_base);
    else
        m_codec.Flush();
    m_bHeadersChanged = false;
    ClearQueue();
    // What the resampler held belongs to the sound before the flush.
    if (m_swr && swr_init(m_swr.get()) != 0) {
        m_swr.reset();
        m_bDecodes = false;
    }
    m_bResamplerFlushed = false;
    m_timeline.Restart();
    m_discardBefore.reset();
}

void AudioDecoder::Close() {
    Flush();
    ScopedLock hold(&m_lock);
    m_codec.Close();
    m_swr.reset();
    m_bDecodes = false;
    m_convBuf.reset();
    m_convBytes = 0;
    m_pStream = nullptr;
    m_startOffset = 0.0;
    m_streamIndex = -1;
    m_channels = 0;
}

// A stream that cannot be decoded never fills the queue, so it holds up no
// reading of the other streams.
bool AudioDecoder::HasRoom() { return (m_streamIndex != -1 && !m_bDecodes) || m_queuedBytes < Budget(); }

int64_t AudioDecoder::Budget() const {
    constexpr int64_t kStretch = 4;
    return m_bStretched ? m_capacity * kStretch : m_capacity;
}

int AudioDecoder::GetStreamIndex() { return m_streamIndex; }

WAVEFORMATEX* AudioDecoder::GetWaveFormat() { return &m_waveFormat; }

AVCodecID AudioDecoder::GetCodecId() {
    const AVCodecContext* context = m_codec.Context();
    return context ? context->codec_id : AV_CODEC_ID_NONE;
}

int AudioDecoder::GetQueuedBytes() { return m_queuedBytes; }
