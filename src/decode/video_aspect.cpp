#include "decode/video_aspect.h"

#include <algorithm>
#include <climits>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

bool Stated(AVRational aspect) { return aspect.num > 0 && aspect.den > 0; }

}  // namespace

AVRational PixelAspectOf(const AVStream* stream, const AVFrame* frame) {
    // The container's word goes first, as in libavformat's own guess: it is
    // what a muxer was told to display.
    if (stream && Stated(stream->sample_aspect_ratio)) return stream->sample_aspect_ratio;
    AVRational own{0, 1};
    if (frame) own = frame->sample_aspect_ratio;
    else if (stream && stream->codecpar) own = stream->codecpar->sample_aspect_ratio;
    return Stated(own) ? own : AVRational{0, 1};
}

int DisplayedWidth(int width, AVRational pixelAspect) {
    if (width <= 0 || !Stated(pixelAspect)) return width;
    const int64_t displayed = (int64_t{width} * pixelAspect.num + pixelAspect.den / 2) / pixelAspect.den;
    if (displayed > INT_MAX) return width;
    return static_cast<int>(std::max<int64_t>(1, displayed));
}
