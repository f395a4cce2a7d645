#pragma once
// How a stream's samples become RGB: the matrix, the range and the chroma
// siting it states, with the usual guesses for what it leaves out, and the
// scaler that converts with them.
extern "C" {
#include <libavutil/pixfmt.h>
}

#include "base/ffmpeg_ptr.h"

struct VideoColour {
    int matrix = SWS_CS_DEFAULT;  // an SWS_CS_* value
    // Unspecified keeps libswscale's own choice for the pixel format: full
    // for the JPEG formats and grey, limited for the others.
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // Unspecified keeps libswscale's default, chroma centred between samples.
    AVChromaLocation siting = AVCHROMA_LOC_UNSPECIFIED;
    bool operator==(const VideoColour&) const = default;
};

// What the stream's parameters state.
VideoColour ColourOf(const AVCodecParameters* params);
// What the frame states; what it leaves out, the stream's parameters (which
// may be null) say instead.
VideoColour ColourOf(const AVFrame* frame, const AVCodecParameters* params);

// A scaler from width x height in format to outWidth x outHeight BGR24 that
// reads the samples as colour says; null when libswscale refuses.
ffmpeg::SwsContextPtr MakeBgrScaler(int width, int height, AVPixelFormat format, int outWidth, int outHeight,
                                    int filter, const VideoColour& colour);
