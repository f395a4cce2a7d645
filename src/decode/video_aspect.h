#pragma once
// The width a picture is displayed at: its stored width stretched by its
// pixel aspect ratio, the height kept, as ffmpeg and mpv size it.
extern "C" {
#include <libavutil/rational.h>
}

struct AVFrame;
struct AVStream;

// What the container says, else what the frame (or, without one, the
// stream's parameters) says; 0/1 when neither states one.
AVRational PixelAspectOf(const AVStream* stream, const AVFrame* frame);

// width x pixelAspect rounded, at least 1; width itself for a square, unset
// or nonsensical aspect, or one that would leave the int range.
int DisplayedWidth(int width, AVRational pixelAspect);
