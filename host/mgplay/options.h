#pragma once
// The player's command line.
#include <optional>
#include <string>

struct Options {
    std::string file;
    bool headless = false;
    double start = 0.0;           // seconds to seek to once the file is open
    std::optional<int> volume;    // 0..100
};

// The options, or nothing with a message in *error (empty for --help).
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

extern const char* const kUsage;
