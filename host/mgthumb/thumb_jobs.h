#pragma once
#include <string>
#include <vector>

struct ThumbJob {
    std::string input;
    std::string output;
};

// The command line after the options: inputs, and where thumbnails go.
struct ThumbRequest {
    std::vector<std::string> paths;
    std::string outDir;  // empty: beside each input
};

// One job per file: a directory stands for the files directly in it, sorted
// by name, leaving out hidden files and .bmp files (thumbnails themselves).
// A thumbnail is named after its input with ".bmp" added, so clip.mp4 and
// clip.mkv do not share one. Two paths without -o, the second ending in
// .bmp, are one input and its thumbnail's name. Paths that do not exist are
// kept as jobs, so that they are reported like any other failure.
std::vector<ThumbJob> PlanJobs(const ThumbRequest& request);
