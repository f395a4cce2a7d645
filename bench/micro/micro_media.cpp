/*
 * Opens the clip named by g_clipPath and pumps its packets into a decoder the caller owns, until
 * that decoder holds a picture or enough PCM. Both pumps advance the one demuxer, so each
 * continues where the last read stopped.
 */
#include "micro_media.h"

#include <atomic>

namespace bench {

std::string g_clipPath;

MicroMedia::MicroMedia() {
    m_ok = m_source.Open(g_clipPath.c_str(), static_cast<int>(g_clipPath.size())) == 0 &&
           m_demux.SetMediaSource(&m_source) == 0;
}

AVStream* MicroMedia::Stream(AVMediaType type) {
    for (int i = 0; i < m_demux.GetStreamCount(); ++i)
        if (m_demux.GetStream(i)->codecpar->codec_type == type) return m_demux.GetStream(i);
    return nullptr;
}

bool MicroMedia::DecodePicture(VideoDecoder& decoder, int width, int height) {
    while (decoder.ReceiveFrame() <= 0) {
        AVPacket* packet = m_demux.ReadPacket();
        if (!packet) return false;
        // Packets of other streams are read and dropped.
        if (packet->stream_index == decoder.GetStreamIndex()) decoder.SendPacket(packet);
    }
    // The size has to be set before the conversion below.
    if (width > 0) decoder.SetOutputSize(width, height);
    decoder.RenderNextFrame(false);
    return decoder.LastFrame() != nullptr;
}

bool MicroMedia::QueuePcm(AudioDecoder& decoder, int bytes) {
    while (decoder.GetQueuedBytes() < bytes) {
        AVPacket* packet = m_demux.ReadPacket();
        if (!packet) {
            // Drops the decoder's state from the clip's end before reading restarts at 0.
            decoder.Flush();
            if (m_demux.Seek(0) < 0) return false;
            continue;
        }
        if (packet->stream_index == decoder.GetStreamIndex()) decoder.SendPacket(packet);
        decoder.DecodeFrames();
    }
    return true;
}

}  // namespace bench
