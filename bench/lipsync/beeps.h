#pragma once
// Finds the beeps in a recording and pairs them with the white pictures.
#include <cstdint>
#include <vector>

#include "line_fit.h"

namespace lipsync {

// The time of each beep's first loud sample (a quarter of full scale),
// sample i being at clock.At(i); a beep is loud after 0.3 s quiet at rate.
std::vector<double> BeepOnsets(const std::vector<int16_t>& samples, int rate, const Line& clock);

struct SyncFigures {
    int pairs = 0;
    double median = 0, min = 0, max = 0;  // seconds, sound heard minus picture shown
    double driftPerMinute = 0;            // slope of the offsets over the wall clock
};

// Pairs each picture time with the beep nearest to it (within 0.5 s).
SyncFigures Pair(const std::vector<double>& pictures, const std::vector<double>& beeps,
                 std::vector<double>* offsets = nullptr);

}  // namespace lipsync
