#pragma once
// How long converting one picture takes at the output size in use, learnt
// from the conversions made at it. A picture that would be ready only after
// its moment has passed is left out before it is converted, so a size too
// large to convert once a picture costs only the pictures it cannot show.
//
// The render thread alone uses it.
#include <cstdint>

class ConversionCost {
public:
    // One conversion at width x height took us microseconds.
    void Took(int width, int height, uint64_t us);
    // The expected time of one at width x height; 0 until one was measured
    // at that size.
    uint64_t At(int width, int height) const;

private:
    int m_width = 0;
    int m_height = 0;
    double m_us = 0.0;  // averaged over the last few
};
