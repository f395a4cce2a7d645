#pragma once
// The player's command line.
#include <optional>
#include <string>
#include <vector>

struct Options {
    std::vector<std::string> files;  // played one after the other
    bool headless = false;
    bool fullscreen = false;
    bool mute = false;
    bool loop = false;             // the list again from its start, until quit
    double start = 0.0;            // seconds to seek to once a file is open
    std::optional<double> length;  // seconds to play of each file
    std::optional<int> volume;     // 0..100
};

// The options, or nothing with a message in *error (empty for --help).
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

extern const char* const kUsage;
