#pragma once
// The host side of a lip-sync run, the same for Linux and for the DLL under
// Wine: records every picture handed over, the arrival of each white one
// after a dark one and of the first one with pixels, on the clock Now of the
// program it is built into.
#include <mutex>
#include <vector>

#include "torvane_media_graph.h"

namespace lipsync {

template <double (*Now)()>
class PictureWatcher : public IMediaGraphCallback {
public:
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int, double) override {
        if (!header || !pixels || header->biWidth <= 0 || header->biHeight <= 0) return 0;
        const double now = Now();
        const int w = header->biWidth, h = header->biHeight;
        const uint8_t* centre = pixels + static_cast<size_t>(h / 2) * (w * 3) + (w / 2) * 3;
        const bool white = centre[1] > 128;
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_first < 0) m_first = now;
        if (white && !m_white) m_whites.push_back(now);
        m_white = white;
        return 0;
    }
    std::vector<double> whites() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_whites;
    }
    // -1 until a picture with pixels came.
    double first() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_first;
    }

private:
    std::mutex m_mutex;  // guards the times, written on the render thread
    std::vector<double> m_whites;
    double m_first = -1;
    bool m_white = false;
};

}  // namespace lipsync
