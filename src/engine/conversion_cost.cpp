#include "engine/conversion_cost.h"

namespace {
// The weight of each new conversion: the cost follows a change of load
// within a few pictures, and one slow conversion moves it only so far.
constexpr double kWeight = 0.25;
}  // namespace

void ConversionCost::Took(int width, int height, uint64_t us) {
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_us = static_cast<double>(us);
        return;
    }
    m_us += (static_cast<double>(us) - m_us) * kWeight;
}

uint64_t ConversionCost::At(int width, int height) const {
    if (width != m_width || height != m_height) return 0;
    return static_cast<uint64_t>(m_us);
}
