#include "demux/format_probe.h"

#include <cstring>

namespace {

// Prefixes tried in turn, each copied so that zeros follow it as the probe
// requires. Most containers open with a header that 2 KiB show; a
// transport stream needs more packets than that. 16 KiB is the smallest
// larger prefix in which no damaged transport stream of the fuzzing corpus
// was claimed with certainty while the whole buffer went to another format:
// a few packets can look clean where later ones are not.
constexpr int kPrefixSizes[] = {2048, 16384};
constexpr int kLargestPrefix = 16384;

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
    uint8_t prefix[kLargestPrefix + AVPROBE_PADDING_SIZE];
    for (const int prefixSize : kPrefixSizes) {
        if (size <= prefixSize) break;
        std::memcpy(prefix, data, prefixSize);
        std::memset(prefix + prefixSize, 0, AVPROBE_PADDING_SIZE);
        const AVInputFormat* format = Probe(prefix, prefixSize, 1, &score);
        if (format && score >= AVPROBE_SCORE_MAX) return format;
    }
    std::memset(data + size, 0, AVPROBE_PADDING_SIZE);
    const AVInputFormat* format = Probe(data, size, 1, &score);
    return format ? format : Probe(data, size, 0, &score);
}
