#include "demux/format_probe.h"

#include <cstring>

namespace {

// The smallest prefix in which a damaged transport stream is never claimed
// with certainty by one format while the whole buffer goes to another: a
// few packets can look clean where later ones are not.
constexpr int kPrefixSize = 16384;

// The filename carries no extension, so probing goes by content alone.
const AVInputFormat* Probe(uint8_t* data, int size, int isOpened, int* score) {
    AVProbeData probe = {};
    probe.filename = "MediaDemux::SetMediaSource";
    probe.buf = data;
    probe.buf_size = size;
    return av_probe_input_format3(&probe, isOpened, score);
}

}  // namespace

const AVInputFormat* ProbeFormat(uint8_t* data, int size) {
    int score = 0;
    if (size > kPrefixSize) {
        uint8_t prefix[kPrefixSize + AVPROBE_PADDING_SIZE] = {};
        std::memcpy(prefix, data, kPrefixSize);
        const AVInputFormat* format = Probe(prefix, kPrefixSize, 1, &score);
        if (format && score >= AVPROBE_SCORE_MAX) return format;
    }
    std::memset(data + size, 0, AVPROBE_PADDING_SIZE);
    const AVInputFormat* format = Probe(data, size, 1, &score);
    return format ? format : Probe(data, size, 0, &score);
}
