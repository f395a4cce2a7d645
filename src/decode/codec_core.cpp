#include "decode/codec_core.h"

namespace {
// ThreadSanitizer cannot see how libavcodec's frame threads hand buffers
// back to the caller (C11 atomics, in a library built without it) and
// reports every handoff as a race; under it, decoding uses slice threads.
#if defined(__SANITIZE_THREAD__)
constexpr int kThreadTypes = FF_THREAD_SLICE;
#else
constexpr int kThreadTypes = FF_THREAD_FRAME | FF_THREAD_SLICE;
#endif
}  // namespace

bool CodecCore::Open(const AVCodecParameters* params, AVRational packetTimeBase, int threads) {
    Close();
    m_context.reset(avcodec_alloc_context3(nullptr));
    if (!m_context || !params) return false;
    if (avcodec_parameters_to_context(m_context.get(), params) < 0) return false;
    // With it, a frame whose first samples libavcodec skips (an Opus stream's
    // pre-skip, an edit list's priming cut inside a frame) has its time moved
    // on by as much; without it, the time stays that of the skipped samples.
    m_context->pkt_timebase = packetTimeBase;
    if (threads != 1) {
        // Frame and slice threads: one core does not decode 4K in real time.
        // Frame threads hold pictures back until as many packets went in, so
        // a caller that wants its first picture from few packets decodes on
        // one.
        m_context->thread_count = threads;
        m_context->thread_type = kThreadTypes;
    }
    const AVCodec* codec = avcodec_find_decoder(m_context->codec_id);
    // The simple IDCT (MPEG-1/2/4, MJPEG) asked for by name: its C code on
    // 32-bit x86, its SSE2 or AVX code on 64-bit, which libavcodec keeps
    // exact to the C, so a picture decodes to the same pixels on every
    // machine, 32-bit Windows included; left to choose, 32-bit x86 takes MMX
    // and SSE2 versions that round otherwise. The integer reference IDCT is
    // as exact but, C only, makes an MPEG-2 thumbnail a quarter slower.
    // Audio codecs do not read it.
    m_context->idct_algo = FF_IDCT_SIMPLE;
    m_open = codec && avcodec_open2(m_context.get(), codec, nullptr) == 0;
    return m_open;
}

void CodecCore::Close() {
    m_open = false;
    Flush(false);
    m_context.reset();
}

int CodecCore::Send(const AVPacket* packet) {
    if (!m_context || !packet) return -1;
    // Once the end was sent (or waits to be), nothing more is taken.
    if (m_drainWaits) return AVERROR_EOF;
    if (m_holding && !OfferHeld()) return AVERROR(EAGAIN);
    const int result = avcodec_send_packet(m_context.get(), packet);
    if (result != AVERROR(EAGAIN)) return result;
    if (!m_held) m_held.reset(av_packet_alloc());
    if (!m_held || av_packet_ref(m_held.get(), packet) < 0) return result;
    m_holding = true;
    return 0;
}

int CodecCore::Receive(AVFrame* frame) {
    if (!m_context) return -1;
    int result = avcodec_receive_frame(m_context.get(), frame);
    if (result == AVERROR(EAGAIN) && (m_holding || m_drainWaits)) {
        // The codec wants input, so it has taken all it had: what waits goes now.
        if (m_holding) {
            OfferHeld();
        } else {
            m_drainWaits = false;
            avcodec_send_packet(m_context.get(), nullptr);
        }
        result = avcodec_receive_frame(m_context.get(), frame);
    } else if (result == 0 && m_holding) {
        OfferHeld();
    }
    if (result == AVERROR_EOF) m_ended = true;
    return result;
}

int CodecCore::Drain() {
    if (!m_context) return -1;
    // Sent only once the codec asks for input: libavcodec takes the end while
    // it still holds a packet it has not decoded, and then drops that packet.
    m_drainWaits = true;
    return 0;
}

void CodecCore::Flush(bool codecBuffers) {
    if (m_held) av_packet_unref(m_held.get());
    m_holding = false;
    m_drainWaits = false;
    m_ended = false;
    if (codecBuffers && m_context && avcodec_is_open(m_context.get())) avcodec_flush_buffers(m_context.get());
}

bool CodecCore::OfferHeld() {
    if (avcodec_send_packet(m_context.get(), m_held.get()) == AVERROR(EAGAIN)) return false;
    av_packet_unref(m_held.get());
    m_holding = false;
    return true;
}

bool CodecCore::Ended() const { return m_ended || !m_open; }
