#pragma once
#include <string>
#include <vector>

enum class ThumbFormat { Bmp, Png };

struct ThumbJob {
    std::string input;
    std::string output;
    ThumbFormat format = ThumbFormat::Bmp;
    // 0: the library's 160 x 120 thumbnail; else a PNG of the picture at its
    // displayed shape, this many pixels along its longer side.
    int size = 0;
    // The output's folder may be made: asked for by -o DIR/, or the layout
    // of a folder's folders kept under -o.
    bool makeFolders = false;
    // Named on the command line, not found in a folder.
    bool named = true;
};

// The command line after the options: inputs, and where thumbnails go.
struct ThumbRequest {
    std::vector<std::string> paths;
    std::string out;                       // -o: a folder, or one output file
    bool recursive = false;                // -r: folders in folders too
    ThumbFormat format = ThumbFormat::Bmp; // --format, for names made here
    int size = 0;                          // -s: the long side of a PNG
};

// One job per file: a folder stands for the files in it (with -r, in its
// folders too), sorted by name, leaving out hidden files and thumbnails
// (.bmp and .png). A thumbnail is named after its input with the format's
// extension added, so clip.mp4 and clip.mkv do not share one; under a -o
// folder it keeps its place relative to the folder it was found in. A -o
// folder must exist unless given with a trailing slash. One output file is
// named either by -o or, without -o, by a second path ending in .bmp or .png
// (with -s, by a second path of any name that holds no other file yet); its
// extension picks the format, and with -s it is a PNG whatever its name. Its
// folder must exist. Paths that do not exist are kept as jobs, so that they
// are reported like any other failure. False with *error set for a request
// that cannot be carried out.
bool PlanJobs(const ThumbRequest& request, std::vector<ThumbJob>* jobs, std::string* error);
