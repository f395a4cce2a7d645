/*
 * Sums deviations from the means, so the line passes through the mean point, which gives the
 * intercept once the slope is known.
 */
#include "line_fit.h"

#include <cstddef>

namespace lipsync {

Line FitLine(const std::vector<double>& xs, const std::vector<double>& ys) {
    // ys must hold at least as many values as xs.
    const std::size_t n = xs.size();
    if (n == 0) return {};
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) mx += xs[i], my += ys[i];
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < n; ++i) sxy += (xs[i] - mx) * (ys[i] - my), sxx += (xs[i] - mx) * (xs[i] - mx);
    const double slope = sxx > 0 ? sxy / sxx : 0.0;
    return {my - slope * mx, slope};
}

}  // namespace lipsync
