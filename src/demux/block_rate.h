#pragma once
// A WAV of coded blocks (ADPCM, GSM) states a byte rate in its header that
// its encoder may have guessed (FFmpeg's IMA ADPCM writes 16000 bytes a
// second for 44.4 kB), and libavformat seeks it by that rate, landing far
// before the target with the target's time. The rate is made the one its
// blocks have: the block size over the samples that one block holds.
extern "C" {
#include <libavformat/avformat.h>
}

// For a format context open on the WAV demuxer; other formats are left alone.
void TakeBlockRates(AVFormatContext* format);
