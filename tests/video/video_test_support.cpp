/*
 * Decoding is pulled by demand: packets are read only while the queue is short of the count asked
 * for, and rendering then takes pictures from that queue.
 */
#include "video/video_test_support.h"

OpenMedia::OpenMedia(const std::string& name) : source(MediaPath(name)), demux(nullptr) {
    result = demux.SetMediaSource(&source);
    for (int i = 0; i < demux.GetStreamCount() && videoIndex < 0; ++i) {
        if (demux.GetStream(i)->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoIndex = i;
    }
}

namespace {

// One ReceiveFrame moves at most one frame; take all that are ready.
void ReceiveReady(VideoDecoder& decoder, int frames) {
    int before = 0;
    do {
        // A call that leaves the count unchanged ends the loop, as does reaching `frames`.
        before = decoder.QueuedFrames();
        decoder.ReceiveFrame();
    } while (decoder.QueuedFrames() > before && decoder.QueuedFrames() < frames);
}

}  // namespace

void DecodeUntil(OpenMedia& media, VideoDecoder& decoder, int frames) {
    while (decoder.QueuedFrames() < frames) {
        AVPacket* packet = media.demux.ReadPacket();
        if (!packet) {
            // The queue may stay short: the seek past the last frame asks for 2 and gets 1.
            decoder.Drain();
            ReceiveReady(decoder, frames);
            return;
        }
        if (packet->stream_index != media.videoIndex) continue;
        decoder.SendPacket(packet);
        ReceiveReady(decoder, frames);
    }
}

uint8_t* RenderNext(VideoDecoder& decoder) {
    std::atomic<double> clock{0.0};
    return RenderInto(decoder, &clock, false)->data[0];
}

AVFrame* RenderInto(VideoDecoder& decoder, std::atomic<double>* clock, bool reuseLast) {
    const RenderedPicture rendered = decoder.RenderNextFrame(reuseLast);
    // Without a time the clock keeps its old value, such as the seek test's -1.0.
    if (clock && rendered.time) *clock = *rendered.time;
    return rendered.picture;
}
