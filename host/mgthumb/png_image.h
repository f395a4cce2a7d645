#pragma once
// The library's thumbnail, a BMP file image, re-encoded as a PNG file image
// with FFmpeg's own BMP decoder and PNG encoder: the same pixels, losslessly.
#include <cstdint>
#include <string>
#include <vector>

// The PNG bytes, or empty with the reason in *why.
std::vector<uint8_t> PngFromBmp(const uint8_t* bmp, int size, std::string* why);
