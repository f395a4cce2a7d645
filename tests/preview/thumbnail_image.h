#pragma once
// Reads the pixels of a thumbnail BMP image by picture position.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using Bgr = std::array<uint8_t, 3>;

class ThumbnailImage {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    static constexpr int kPixelOffset = 54;
    static constexpr int kFileSize = kPixelOffset + kWidth * kHeight * 3;

    // Copies the kFileSize bytes at data.
    explicit ThumbnailImage(const uint8_t* data) : m_bytes(data, data + kFileSize) {}

    // y counts from the top of the picture; the rows are stored bottom first.
    Bgr At(int x, int y) const {
        const uint8_t* p = m_bytes.data() + kPixelOffset + (kHeight - 1 - y) * kWidth * 3 + x * 3;
        return {p[0], p[1], p[2]};
    }
    bool IsBlack(int x, int y) const { return At(x, y) == Bgr{0, 0, 0}; }
    bool AllBlack() const {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!IsBlack(x, y)) return false;
        return true;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

inline bool IsRed(Bgr c) { return c[2] > 180 && c[1] < 70 && c[0] < 70; }
inline bool IsBlue(Bgr c) { return c[0] > 180 && c[1] < 70 && c[2] < 70; }
