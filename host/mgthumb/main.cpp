// mgthumb: 160 x 120 thumbnails of video files, as BMP or PNG.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "core_count.h"
#include "heap_reuse.h"
#include "make_thumbnail.h"
#include "thumb_jobs.h"
#include "thumb_report.h"
#include "worker_pool.h"

namespace {

const char kUsage[] =
    "usage: mgthumb VIDEO [OUT.bmp|OUT.png]\n"
    "       mgthumb [-o OUT.bmp|OUT.png] VIDEO\n"
    "       mgthumb [-r] [-j N] [--format bmp|png] [-o DIR] FILE|DIR...\n"
    "Writes a 160 x 120 thumbnail of each video: OUT (a BMP or a PNG by its\n"
    "extension), or VIDEO.bmp beside it, or DIR/NAME.bmp with -o DIR.\n"
    "  -o OUT|DIR      the thumbnail's file (one video) or folder (created)\n"
    "  -r              also the files in the folders of a folder\n"
    "  -j N, --jobs N  make N thumbnails at a time, in N worker processes\n"
    "                  (by default as many as there are cores)\n"
    "  --format FMT    bmp (the default) or png, for names made by mgthumb\n"
    "A folder stands for the files in it (hidden files and .bmp and .png\n"
    "files left out). Files that are not video are skipped with the reason.\n"
    "Exits 0 when a thumbnail was made and no file failed other than by having\n"
    "no video stream, 1 otherwise, 2 on a wrong command line.\n";

enum class Parse { Run, Help, Bad };

// True when argv[*i] is the option name, given as NAME VALUE, as
// --NAME=VALUE or, for a one-letter option, as -XVALUE; *value is then empty
// when it is missing, and *i has moved past it.
bool OptionValue(int argc, char** argv, int* i, const std::string& name, std::string* value) {
    const std::string arg = argv[*i];
    const std::string glued = name.starts_with("--") ? name + "=" : name;
    if (arg == name) {
        *value = *i + 1 < argc ? argv[++*i] : "";
        return true;
    }
    if (!arg.starts_with(glued)) return false;
    *value = arg.substr(glued.size());
    return true;
}

bool ParseCount(const std::string& text, int* count) {
    const char* end = text.data() + text.size();
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || value < 1) return false;
    *count = value;
    return true;
}

Parse ParseArguments(int argc, char** argv, ThumbRequest* request, int* workers) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            return Parse::Help;
        } else if (options && arg == "-o") {
            if (i + 1 == argc) {
                std::fprintf(stderr, "mgthumb: -o needs a file or a folder\n");
                return Parse::Bad;
            }
            request->out = argv[++i];
        } else if (options && arg == "-r") {
            request->recursive = true;
        } else if (options && OptionValue(argc, argv, &i, "--format", &value)) {
            if (value != "bmp" && value != "png") {
                std::fprintf(stderr, "mgthumb: --format wants bmp or png\n");
                return Parse::Bad;
            }
            request->format = value == "png" ? ThumbFormat::Png : ThumbFormat::Bmp;
        } else if (options && (OptionValue(argc, argv, &i, "-j", &value) ||
                               OptionValue(argc, argv, &i, "--jobs", &value))) {
            if (!ParseCount(value, workers)) {
                std::fprintf(stderr, "mgthumb: -j wants a number of workers, 1 or more\n");
                return Parse::Bad;
            }
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "mgthumb: unknown option %s\n", arg.c_str());
            return Parse::Bad;
        } else {
            request->paths.push_back(arg);
        }
    }
    if (request->paths.empty()) return Parse::Bad;
    return Parse::Run;
}

}  // namespace

int main(int argc, char** argv) {
    KeepFreedMemory();
    ThumbRequest request;
    int workers = CoreCount();
    switch (ParseArguments(argc, argv, &request, &workers)) {
        case Parse::Help: std::fputs(kUsage, stdout); return 0;
        case Parse::Bad: std::fputs(kUsage, stderr); return 2;
        case Parse::Run: break;
    }
    std::vector<ThumbJob> jobs;
    std::string error;
    if (!PlanJobs(request, &jobs, &error)) {
        std::fprintf(stderr, "mgthumb: %s\n", error.c_str());
        return 2;
    }
    if (jobs.empty()) {
        std::fprintf(stderr, "mgthumb: no files to make thumbnails of\n");
        return 1;
    }

    ThumbReport report(jobs);
    // One worker is this process itself.
    if (std::min(jobs.size(), static_cast<size_t>(workers)) > 1) {
        MakeInWorkers(jobs, static_cast<size_t>(workers), &report);
    } else {
        for (size_t i = 0; i < jobs.size(); ++i) {
            report.Started(i);
            report.Ended(i, MakeThumbnail(jobs[i]));
        }
    }
    return report.Finish();
}
