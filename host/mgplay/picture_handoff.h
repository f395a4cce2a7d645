#pragma once
// Hands the engine's pictures from its render thread to the main thread,
// which alone may touch SDL. Each picture is copied once, on the render
// thread; the three buffers then change owners by swapping, so playback
// settles into no allocation at all.
#include <cstdint>
#include <mutex>
#include <vector>

#include "media_types.h"

// BGR24 rows of width * 3 bytes, the top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};

class PictureHandOff {
public:
    // Render thread, inside OnVideoFrame. A picture that does not look like
    // the engine's 24-bit output is dropped.
    void Put(const BITMAPINFOHEADER& header, const uint8_t* pixels, int size) noexcept;
    // Main thread: swaps the newest picture into *picture; false when none
    // came since the last call.
    bool Take(Picture* picture);

private:
    Picture m_filling;  // the render thread's own between calls
    std::mutex m_mutex;
    Picture m_ready;
    bool m_bFresh = false;
};
