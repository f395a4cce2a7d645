#include "ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

#include "base/trace_debug.h"
#include "platform/debug_output.h"

namespace {

// FFmpeg's messages join the trace: only what its own level lets through,
// each line with the trace's time in front. A message may be one piece of a
// line; FFmpeg's line state says whether a new line begins. Its threads log
// at the same time, so the state is kept under a lock, as FFmpeg's own
// callback keeps it.
void ForwardFfmpegMessage(void* context, int level, const char* format, va_list args) {
    if (level >= 0) level &= 0xff;  // without the colour bits
    if (level > av_log_get_level()) return;
    static std::mutex lock;
    static int printPrefix = 1;
    std::lock_guard<std::mutex> hold(lock);
    const bool lineStart = printPrefix != 0;
    char line[1024];
    av_log_format_line2(context, level, format, args, line, sizeof line, &printPrefix);
    if (lineStart) {
        TraceDebug("%s", line);
    } else {
        platform::WriteDebugOutput(line);
    }
}

}  // namespace

void ForwardFfmpegMessages() { av_log_set_callback(ForwardFfmpegMessage); }

void RestoreFfmpegMessages() { av_log_set_callback(av_log_default_callback); }
