/*
 * Builds the three status strings from the same parts: Times for the clocks, StateWord for the
 * state and SoundWords for the volume. The progress line leaves the sound out at an unmuted 100;
 * the other two always carry it.
 */
#include "progress_text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Whole seconds, cut rather than rounded, so the position never shows a
// second it has not reached; hours appear only when the media has them.
std::string Clock(double seconds, bool hours) {
    // Converting NaN or infinity to long is undefined, so these and negative times become 0.
    // 3725.9 gives 3725, shown as 1:02:05 with hours.
    const long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (hours) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    }
    return text;
}

const char* StateWord(GraphState state) {
    switch (state) {
    case Stopped: return "stopped";
    case Playing: return "playing";
    case Paused: return "paused";
    case Seeking: return "seeking";
    }
    return "unknown";
}

std::string Times(const Status& status) {
    // The duration decides for both clocks, so they share one form: 12 seconds into 5400 reads
    // 0:00:12 / 1:30:00.
    const bool hours = status.duration >= 3600;
    return Clock(status.position, hours) + " / " + Clock(status.duration, hours);
}

std::string SoundWords(const Status& status) { return status.muted ? "muted" : "volume " + std::to_string(status.volume); }

}  // namespace

std::string ProgressLine(const Status& status) {
    const std::string line = Times(status) + "  " + StateWord(status.state);
    return status.muted || status.volume != 100 ? line + "  " + SoundWords(status) : line;
}

std::string OsdLine(const Status& status) { return Times(status) + "  " + StateWord(status.state) + "  " + SoundWords(status); }

std::string WindowTitle(const std::string& file, const Status& status) {
    return std::filesystem::path(file).filename().string() + " - " + Times(status) + " - " +
           StateWord(status.state) + " - " + SoundWords(status);
}
