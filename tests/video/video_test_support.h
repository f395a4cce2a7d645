#pragma once
// Helpers for driving a VideoDecoder from a generated file, the way the
// engine's graph thread does.
#include <atomic>
#include <string>

#include "decode/video_decoder.h"
#include "demux/media_demux.h"
#include "support/memory_source.h"
#include "support/test_media.h"

// A demultiplexer open on a generated file, and its first video stream.
struct OpenMedia {
    explicit OpenMedia(const std::string& name);
    AVStream* Video() { return demux.GetStream(videoIndex); }

    MemorySource source;
    MediaDemux demux;
    int result = -1;
    int videoIndex = -1;
};

// Feeds the video stream's packets until the queue holds `frames` frames or
// the input ends, when the codec is drained of what it still holds.
void DecodeUntil(OpenMedia& media, VideoDecoder& decoder, int frames);

// RenderNextFrame, the converted frame's time (when it has one) stored in
// *clock unless clock is null.
AVFrame* RenderInto(VideoDecoder& decoder, std::atomic<double>* clock, bool reuseLast);

// Converts the next queued frame; returns the output picture's first byte.
uint8_t* RenderNext(VideoDecoder& decoder);
