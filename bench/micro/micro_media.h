#pragma once
// The corpus clip the micro-benchmarks work on, opened with the library's
// own source, demultiplexer and decoders.
#include <string>

#include "decode/audio_decoder.h"
#include "decode/video_decoder.h"
#include "demux/media_demux.h"
#include "source/real_file_source.h"

namespace bench {

// Set by main from --clip=PATH.
extern std::string g_clipPath;

class MicroMedia {
public:
    MicroMedia();
    bool ok() const { return m_ok; }
    AVStream* Stream(AVMediaType type);
    // Feeds the video decoder until it holds a converted picture at
    // width x height (0: the source size).
    bool DecodePicture(VideoDecoder& decoder, int width, int height);
    // Feeds the audio decoder until at least bytes of PCM are queued,
    // starting over at the end of the clip.
    bool QueuePcm(AudioDecoder& decoder, int bytes);

private:
    RealFileSource m_source;
    MediaDemux m_demux{nullptr};
    bool m_ok = false;
};

}  // namespace bench
