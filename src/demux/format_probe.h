#pragma once
// Picks the container format of the first bytes of a source.
extern "C" {
#include <libavformat/avformat.h>
}

// The format libavformat finds in size bytes at data, which are followed by
// AVPROBE_PADDING_SIZE writable bytes (zeroed when all the bytes are
// probed); null when none matches. A prefix of 2 or 16 KiB that one format
// claims with full certainty decides alone: every demuxer's probe scans all
// the bytes it is given, and the 64 KiB cost 1.3 to 2.4 ms where 2 KiB cost
// 0.05 and 16 KiB a quarter of the whole.
const AVInputFormat* ProbeFormat(uint8_t* data, int size);
