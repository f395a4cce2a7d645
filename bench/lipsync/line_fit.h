#pragma once
// A straight line through points by least squares.
#include <vector>

namespace lipsync {

struct Line {
    double intercept = 0.0;
    double slope = 0.0;
    double At(double x) const { return intercept + slope * x; }
};

// The line through (xs[i], ys[i]); flat through the mean of ys when the xs
// do not spread.
Line FitLine(const std::vector<double>& xs, const std::vector<double>& ys);

}  // namespace lipsync
