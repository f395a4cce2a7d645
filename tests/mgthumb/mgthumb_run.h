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
