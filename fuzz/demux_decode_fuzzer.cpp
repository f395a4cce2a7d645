// Demultiplexes an in-memory input and decodes every stream the way the
// engine does, for a bounded number of packets, with one seek on the way.
#include <atomic>
#include <cstdint>
#include <vector>

#include "decode/audio_decoder.h"
#include "decode/video_decoder.h"
#include "demux/media_demux.h"
#include "support/memory_source.h"

namespace {

constexpr int kMaxPackets = 300;
constexpr int kSeekAfterPackets = 100;
constexpr int kPcmBytes = 4096;

// A picture is rendered only when ReceiveFrame reports one with a result above 0, while the sound
// side runs on every call. The PCM goes into a local buffer and is dropped.
void TakeDecodedOutput(VideoDecoder& video, AudioDecoder& audio) {
    if (video.ReceiveFrame() > 0) video.RenderNextFrame(false);
    audio.DecodeFrames();
    uint8_t pcm[kPcmBytes];
    audio.ReadPcm(pcm, kPcmBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared before the demultiplexer, which is given its address: locals are destroyed in
    // reverse order, so the source outlives it.
    MemorySource source(std::vector<uint8_t>(data, data + size));
    MediaDemux demux(nullptr);
    if (demux.SetMediaSource(&source) != 0) return 0;
    VideoDecoder video;
    AudioDecoder audio;
    for (int i = 0; i < demux.GetStreamCount(); ++i) {
        AVStream* stream = demux.GetStream(i);
        if (!stream || !stream->codecpar) continue;
        // One decoder serves each kind, so with several streams of a kind Open runs on it again
        // for each, in stream order.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video.Open(stream);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio.Open(stream);
    }
    for (int count = 0; count < kMaxPackets; ++count) {
        // Tested before the read, so packets 0 to 99 have been handled by then and up to 200 may
        // follow. An input that ends sooner never seeks.
        if (count == kSeekAfterPackets) {
            video.Flush(false);
            audio.Flush();
            demux.Seek(1000000);
        }
        AVPacket* packet = demux.ReadPacket();
        if (!packet) break;
        if (packet->stream_index == video.GetStreamIndex()) video.SendPacket(packet);
        else if (packet->stream_index == audio.GetStreamIndex()) audio.SendPacket(packet);
        TakeDecodedOutput(video, audio);
    }
    video.Drain();
    audio.Drain();
    TakeDecodedOutput(video, audio);
    // Closing the media, as the engine closes it.
    video.Reset(false);
    audio.Close();
    return 0;
}
