// Process attach. FFmpeg has registered its formats and codecs by itself
// since 4.0, and this platform has no GDI+ to start, so the one thing to do
// is to keep FFmpeg's messages out of the host's standard error.
#include "ffmpeg_log.h"

namespace {

__attribute__((constructor)) void OnProcessAttach() { ForwardFfmpegMessages(); }

__attribute__((destructor)) void OnProcessDetach() { RestoreFfmpegMessages(); }

}  // namespace
