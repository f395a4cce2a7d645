#pragma once
// The render thread's sleep until the next picture: the frame interval less
// the time the step took, corrected by the distance between the audio and
// video clocks.
#include <cstdint>

#include "api/media_graph.h"
#include "engine/engine_clock.h"

// What one pacing step looks at, read from the engine just before it.
struct FramePacing {
    double frameInterval;  // microseconds
    bool reuse;            // the last picture was shown again: elapsed counts as 0
    GraphState state;
    bool hasVideo;
    double audioClock;     // seconds
    double videoClock;     // seconds
    int framesSinceFlush;
};

// Sleeps on clock for the computed wait, then sets *lastTick to the clock's
// time after the sleep.
void PaceFrame(const FramePacing& in, uint64_t* lastTick, EngineClock& clock);
