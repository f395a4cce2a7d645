#pragma once
// The floor programs' FFmpeg helpers, on the library's owning pointers.
#include "base/ffmpeg_ptr.h"

namespace bench {

using FormatPtr = ffmpeg::InputPtr;
using ffmpeg::BytesPtr;
using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;
using CodecPtr = ffmpeg::CodecContextPtr;
using SwsPtr = ffmpeg::SwsContextPtr;
using SwrPtr = ffmpeg::SwrContextPtr;

// Opens path and reads its stream table; null on failure.
FormatPtr OpenInput(const char* path);
// A single-threaded decoder for stream; null on failure.
CodecPtr OpenDecoder(const AVStream* stream);
// The scaler that the library's picture conversion uses: bicubic unless the
// picture grows in width, then Gaussian.
SwsPtr MakeScaler(const AVFrame* frame, int width, int height);

}  // namespace bench
