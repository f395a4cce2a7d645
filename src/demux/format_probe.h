#pragma once
// Picks the container format of the first bytes of a source.
extern "C" {
#include <libavformat/avformat.h>
}

// The format libavformat finds in size bytes at data, which are followed by
// AVPROBE_PADDING_SIZE writable bytes (set to zero here); null when none
// matches. A short prefix that one format claims with full certainty
// decides alone: every probe runs over all the bytes, so a whole buffer
// costs a hundred demuxers' scans of it.
const AVInputFormat* ProbeFormat(uint8_t* data, int size);
