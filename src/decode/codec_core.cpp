#include "decode/codec_core.h"

bool CodecCore::Open(const AVCodecParameters* params) {
    Close();
    m_context.reset(avcodec_alloc_context3(nullptr));
    if (!m_context || !params) return false;
    if (avcodec_parameters_to_context(m_context.get(), params) < 0) return false;
    const AVCodec* codec = avcodec_find_decoder(m_context->codec_id);
    // The integer reference IDCT (MPEG-1/2/4, MJPEG) has no processor-specific
    // version, whose rounding differs: a picture decodes to the same pixels on
    // every machine, 32-bit Windows included. Audio codecs do not read it.
    m_context->idct_algo = FF_IDCT_INT;
    return codec && avcodec_open2(m_context.get(), codec, nullptr) == 0;
}

void CodecCore::Close() {
    Flush(false);
    m_context.reset();
}

int CodecCore::Send(const AVPacket* packet) {
    if (!m_context || !packet) return -1;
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
    const int result = avcodec_receive_frame(m_context.get(), frame);
    if (result == 0 && m_holding) OfferHeld();
    return result;
}

int CodecCore::Drain() {
    if (!m_context) return -1;
    // A packet the codec still refuses is dropped, as it was refused.
    if (m_holding && !OfferHeld()) Flush(false);
    return avcodec_send_packet(m_context.get(), nullptr);
}

void CodecCore::Flush(bool codecBuffers) {
    if (m_held) av_packet_unref(m_held.get());
    m_holding = false;
    if (codecBuffers && m_context && avcodec_is_open(m_context.get())) avcodec_flush_buffers(m_context.get());
}

bool CodecCore::OfferHeld() {
    if (avcodec_send_packet(m_context.get(), m_held.get()) == AVERROR(EAGAIN)) return false;
    av_packet_unref(m_held.get());
    m_holding = false;
    return true;
}
