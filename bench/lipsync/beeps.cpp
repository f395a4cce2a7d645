/*
 * Turns a recording into lip sync figures: BeepOnsets reduces samples to start times, and Pair
 * subtracts picture times from them and summarises the differences. Both sets of times must be on
 * the same clock.
 */
#include "beeps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lipsync {

namespace {

constexpr int kLoud = 8192;
constexpr double kQuietBefore = 0.3;
constexpr double kPairWindow = 0.5;

}  // namespace

std::vector<double> BeepOnsets(const std::vector<int16_t>& samples, int rate, const Line& clock) {
    std::vector<double> onsets;
    const auto quietFrames = static_cast<int64_t>(kQuietBefore * rate);
    // Lets a beep at sample 0 count: at 48000 Hz quietFrames is 14400, and 0 - (-14401) exceeds
    // it.
    int64_t lastLoud = -quietFrames - 1;
    for (int64_t i = 0; i < static_cast<int64_t>(samples.size()); ++i) {
        if (std::abs(static_cast<int>(samples[i])) < kLoud) continue;
        if (i - lastLoud > quietFrames) onsets.push_back(clock.At(static_cast<double>(i)));
        // Moves with every loud sample, so the dips within a beep's wave start no new onset.
        lastLoud = i;
    }
    return onsets;
}

SyncFigures Pair(const std::vector<double>& pictures, const std::vector<double>& beeps, std::vector<double>* out) {
    std::vector<double> times, offsets;
    for (double p : pictures) {
        auto nearest = std::min_element(beeps.begin(), beeps.end(),
                                        [p](double a, double b) { return std::abs(a - p) < std::abs(b - p); });
        // With no beeps min_element returns end, which must be tested before it is read. Two
        // pictures may share one beep.
        if (nearest == beeps.end() || std::abs(*nearest - p) > kPairWindow) continue;
        times.push_back(p);
        offsets.push_back(*nearest - p);
    }
    SyncFigures f;
    f.pairs = static_cast<int>(offsets.size());
    if (out) *out = offsets;
    if (offsets.empty()) return f;
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    // For an even count this is the upper middle value: index 2 of 4.
    f.median = sorted[sorted.size() / 2];
    f.min = sorted.front();
    f.max = sorted.back();
    f.driftPerMinute = FitLine(times, offsets).slope * 60.0;
    return f;
}

}  // namespace lipsync
