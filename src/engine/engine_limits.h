#pragma once
// Constants the engine's operations share.
#include <cstdint>

// The single-precision 0.1 and 0.01 widened to double, as the engine's
// thresholds compare them.
constexpr double kTenth = static_cast<double>(0.1f);
constexpr double kSeekMinimum = static_cast<double>(0.01f);
// Whole seconds whose microseconds still fit a signed 64-bit count.
constexpr double kSeekMaximum = 9.0e12;

constexpr uint32_t kJoinTimeoutMs = 10000;

// The picture area reported for media without video.
constexpr int kNoVideoWidth = 910;
constexpr int kNoVideoHeight = 326;
