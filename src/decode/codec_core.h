#pragma once
// What both decoders do with libavcodec: open a decoder on a stream's
// parameters, send packets, receive frames, drain at the end of the input and
// flush. A packet the codec refuses for now (EAGAIN: a frame must be taken
// out first) is held here and offered again after the next frame received.
#include <atomic>

#include "base/ffmpeg_ptr.h"

class CodecCore {
public:
    // Closes, then opens a decoder for a stream's params and packet time
    // base on threads threads: 1 decodes on the caller's thread alone, 0 on
    // as many as libavcodec picks for the machine. False when a step failed;
    // the context, once allocated, stays until Close even then.
    bool Open(const AVCodecParameters* params, AVRational packetTimeBase, int threads = 1);
    void Close();
    // Null without a context; libavcodec's otherwise, opened or not.
    AVCodecContext* Context() const { return m_context.get(); }
    // 0 when the packet was taken, held included; -1 without a context or
    // packet; libavcodec's error otherwise, EAGAIN when a packet is already
    // held and still refused. The packet stays the caller's.
    int Send(const AVPacket* packet);
    // libavcodec's result; 0 with a frame in frame. -1 without a context.
    int Receive(AVFrame* frame);
    // A refused packet waits here; the caller reads no further packet of this
    // stream until it has gone to the codec.
    bool HoldsPacket() const { return m_holding; }
    // Ends the input, so the codec gives out the frames it keeps: the end is
    // sent behind a held packet, at the next Receive that finds the codec
    // wanting input. -1 without a context, else 0; packets sent after it are
    // refused with AVERROR_EOF until a Flush.
    int Drain();
    // Drops a held packet and, with codecBuffers, the codec's own buffers,
    // which are skipped for a codec that never opened: libavcodec crashes
    // flushing one whose open failed.
    void Flush(bool codecBuffers = true);
    // The codec gave out its last frame after a Drain (or cannot decode at
    // all); false again after a Flush. Any thread.
    bool Ended() const;

private:
    // Offers the held packet again; false while the codec still refuses it.
    bool OfferHeld();

    ffmpeg::CodecContextPtr m_context;
    ffmpeg::PacketPtr m_held;
    std::atomic<bool> m_holding{false};
    // The end of the input was asked for but not yet taken by the codec.
    bool m_drainWaits = false;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_open{false};
};
