#pragma once
// Runs the mgthumb program as a person would, for the tests of it.
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// mgthumb ARGS through the shell; ARGS are shell words.
RunResult Mgthumb(const std::string& args);

// path as one shell word.
std::string Quoted(const std::string& path);

std::vector<uint8_t> ReadBytes(const std::string& path);

// A 160 x 120 BMP of the library's size.
bool IsThumbnail(const std::string& path);

// A PNG file's picture as RGB24 rows, the top row first, decoded by FFmpeg;
// 0 x 0 with no pixels when it is no PNG.
struct PngPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};
PngPicture ReadPng(const std::string& path);
