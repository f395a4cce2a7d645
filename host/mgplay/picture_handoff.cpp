/*
 * Put checks and copies a frame into m_filling without holding the lock, then swaps it into
 * m_ready; Take swaps that out to the caller. The buffer the caller passes in comes back to be
 * refilled. A picture not taken in time is replaced by the next one.
 */
#include "picture_handoff.h"

#include <cstring>
#include <utility>

namespace {

constexpr int64_t kMaxSide = 16384;

}  // namespace

void PictureHandOff::Put(const BITMAPINFOHEADER& header, const uint8_t* pixels, int size) noexcept {
    const int64_t width = header.biWidth;
    const int64_t height = header.biHeight;
    if (header.biBitCount != 24 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    // With both sides at most 16384, this is at most 805,306,368, which also fits an int.
    const int64_t bytes = width * height * 3;
    if (size < bytes) return;
    try {
        m_filling.bgr.resize(static_cast<size_t>(bytes));
    } catch (...) {
        return;  // no memory for this picture: the last one stays on screen
    }
    std::memcpy(m_filling.bgr.data(), pixels, static_cast<size_t>(bytes));
    m_filling.width = static_cast<int>(width);
    m_filling.height = static_cast<int>(height);
    std::lock_guard<std::mutex> hold(m_mutex);
    std::swap(m_filling, m_ready);
    m_bFresh = true;
}

bool PictureHandOff::Take(Picture* picture) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_bFresh) return false;
    std::swap(*picture, m_ready);
    m_bFresh = false;
    return true;
}
