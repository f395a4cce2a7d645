/*
 * Formats the local time and a message into one stack buffer, then writes it with a single call; a
 * null format leaves the time alone.
 */
#include "base/trace_debug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/local_time.h"

namespace {
// Covers the longest case: 47 prefix characters, 2000 of message and the terminator make 2048
// bytes.
constexpr int kBufferSize = 8192;
constexpr int kPrefixLimit = 48;
constexpr int kMessageLimit = 2000;
}  // namespace

void TraceDebug(const char* format, ...) {
    const platform::LocalTime t = platform::CurrentLocalTime();
    char buffer[kBufferSize] = {};
    int prefix = std::snprintf(buffer, kPrefixLimit, "%02d:%02d:%02d:%03d ", t.hour, t.minute, t.second,
                               t.millisecond);
    if (prefix < 0) prefix = 0;
    // snprintf returns the length it wanted, not what it wrote; a cut prefix ends at index 47,
    // where the message must start.
    if (prefix >= kPrefixLimit) prefix = kPrefixLimit - 1;
    if (format) {
        va_list args;
        va_start(args, format);
        // One more than the limit for the terminator, so exactly 2000
        // characters of the message survive.
        std::vsnprintf(buffer + prefix, kMessageLimit + 1, format, args);
        va_end(args);
    }
    platform::WriteDebugOutput(buffer);
}
