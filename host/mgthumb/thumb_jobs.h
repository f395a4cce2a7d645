#pragma once
#include <string>
#include <vector>

enum class ThumbFormat { Bmp, Png };

struct ThumbJob {
    std::string input;
    std::string output;
    ThumbFormat format = ThumbFormat::Bmp;
};

// The command line after the options: inputs, and where thumbnails go.
struct ThumbRequest {
    std::vector<std::string> paths;
    std::string out;                       // -o: a folder, or one output file
    bool recursive = false;                // -r: folders in folders too
    ThumbFormat format = ThumbFormat::Bmp; // --format, for names made here
};

// The format an output's name asks for: .bmp or .png in any case, else none.
bool FormatOfName(const std::string& name, ThumbFormat* format);

// One job per file: a folder stands for the files in it (with -r, in its
// folders too), sorted by name, leaving out hidden files and thumbnails
// (.bmp and .png). A thumbnail is named after its input with the format's
// extension added, so clip.mp4 and clip.mkv do not share one; under a -o
// folder it keeps its place relative to the folder it was found in. One
// output file is named either by -o or, without -o, by a second path ending
// in .bmp or .png; its extension picks the format. Paths that do not exist
// are kept as jobs, so that they are reported like any other failure. False
// with *error set for a request that cannot be carried out.
bool PlanJobs(const ThumbRequest& request, std::vector<ThumbJob>* jobs, std::string* error);
