#pragma once
// Tells a picture that is one flat dark colour (a black leader, the black
// start of a fade) from one that shows something.
extern "C" {
#include <libavutil/frame.h>
}

// True when the frame's luma, sampled on a grid, lies close to black with
// hardly any spread. Formats whose samples cannot be read here (hardware
// frames, floating point) count as showing something.
bool IsFlatDark(const AVFrame& frame);
