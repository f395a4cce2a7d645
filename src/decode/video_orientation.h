#pragma once
// How a stream's pictures are turned and mirrored for display, as its display
// matrix states, and the copy that does it to a BGR24 picture.
#include <cstdint>

struct AVStream;

// Applied to the decoded picture in this order: swap its axes, mirror it left
// to right, mirror it top to bottom. The eight combinations are every quarter
// turn, with or without a mirror.
struct VideoOrientation {
    bool transpose = false;
    bool mirrorX = false;
    bool mirrorY = false;

    bool IsIdentity() const { return !transpose && !mirrorX && !mirrorY; }
    // The displayed size of a decoded width x height, or the decoded size of
    // a displayed one: a swap is its own inverse.
    int Width(int width, int height) const { return transpose ? height : width; }
    int Height(int width, int height) const { return transpose ? width : height; }
};

// The stream's display matrix snapped to the nearest quarter turn; no change
// when the stream states none.
VideoOrientation OrientationOf(const AVStream* stream);

// Writes the displayed width x height picture into to from the decoded one in
// from, whose displayed size is sourceWidth x height (Width/Height of it);
// a narrower source is widened by repeating columns. Strides in bytes.
void OrientBgr24(const uint8_t* from, int fromStride, int sourceWidth, uint8_t* to, int toStride, int width,
                 int height, VideoOrientation orientation);
