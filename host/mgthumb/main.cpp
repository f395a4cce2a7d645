// mgthumb: 160 x 120 thumbnails of video files, as BMP or PNG, or PNG
// pictures of any size for a file manager.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>

#include "core_count.h"
#include "heap_reuse.h"
#include "local_path.h"
#include "make_thumbnail.h"
#include "thumb_jobs.h"
#include "thumb_report.h"
#include "worker_pool.h"

namespace {

// Holds a literal %o and %u, so it has to be printed with fputs and never as a printf format. The
// 4096 repeats kMaxSize by hand.
const char kUsage[] =
    "usage: mgthumb VIDEO [OUT.bmp|OUT.png]\n"
    "       mgthumb [-o OUT.bmp|OUT.png] VIDEO\n"
    "       mgthumb -s SIZE VIDEO OUT\n"
    "       mgthumb [-r] [-j N] [--format bmp|png] [-s SIZE] [-o DIR] FILE|DIR...\n"
    "Writes a 160 x 120 thumbnail of each video: OUT (a BMP or a PNG by its\n"
    "extension), or VIDEO.bmp beside it, or DIR/NAME.bmp with -o DIR.\n"
    "  -o OUT|DIR      the thumbnail's file (one video) or folder (it must\n"
    "                  exist; DIR/ with a slash is made)\n"
    "  -s SIZE         a PNG of the picture's own shape, SIZE pixels (1 to\n"
    "                  4096) along its longer side, written to OUT whatever\n"
    "                  its name (a .thumbnailer file's %o)\n"
    "  -r              also the files in the folders of a folder\n"
    "  -j N, --jobs N  make N thumbnails at a time, in N worker processes\n"
    "                  (by default as many as there are cores)\n"
    "  --format FMT    bmp (the default) or png, for names made by mgthumb\n"
    "A VIDEO may be a path or a file:// URI. A folder stands for the files in\n"
    "it (hidden files and .bmp and .png files left out). Files without a\n"
    "picture, and files that are not media, are skipped with the reason.\n"
    "Exits 1 when a media file failed (damaged, unreadable, or its thumbnail\n"
    "not written) or nothing was made of the files named, 0 otherwise, 2 on\n"
    "a wrong command line.\n";

// The largest -s: desktops ask for 1024 at most (their xx-large size), and
// 4096 x 4096 pixels already take 48 MiB.
constexpr int kMaxSize = 4096;

// Bad shows the usage; Refused only says why.
enum class Parse { Run, Help, Bad, Refused };

// True when argv[*i] is the option name, given as NAME VALUE, as
// --NAME=VALUE or, for a one-letter option, as -XVALUE; *value is then empty
// when it is missing, and *i has moved past it.
bool OptionValue(int argc, char** argv, int* i, const std::string& name, std::string* value) {
    const std::string arg = argv[*i];
    // A long name needs the equals sign, so "--size=256" gives "256" while "--sizes" does not
    // match; a short one takes what follows directly, so "-s256" gives "256".
    const std::string glued = name.starts_with("--") ? name + "=" : name;
    if (arg == name) {
        *value = *i + 1 < argc ? argv[++*i] : "";
        return true;
    }
    // "-s=256" matches too, with the value "=256", which ParseCount then refuses.
    if (!arg.starts_with(glued)) return false;
    *value = arg.substr(glued.size());
    return true;
}

// Takes a decimal number from 1 to most that fills the whole text; otherwise false, with *count
// left as it was.
bool ParseCount(const std::string& text, int* count, int most) {
    const char* end = text.data() + text.size();
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // "12px" reads as 12 but stops at the p, short of end. An empty text, a leading plus sign or
    // space, and a number too large for int come back as errors.
    if (error != std::errc() || at != end || value < 1 || value > most) return false;
    *count = value;
    return true;
}

// A path or a file URI, as the path it names; false with the reason told.
bool TakePath(const std::string& arg, std::string* path) {
    // LocalPath starts its reason with the argument, so only the program's name goes in front.
    std::string error;
    if (LocalPath(arg, path, &error)) return true;
    std::fprintf(stderr, "mgthumb: %s\n", error.c_str());
    return false;
}

// Goes through the arguments once, so options and files may be mixed and a repeated option's last
// value wins. Messages are printed here, and the result tells main whether the usage follows. On
// any result but Run, *request may be partly filled.
Parse ParseArguments(int argc, char** argv, ThumbRequest* request, int* workers) {
    bool options = true;
    bool formatGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (options && arg == "--") {
            // From here on everything is a file, even a name such as "-r".
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            return Parse::Help;
        } else if (options && arg == "-o") {
            // Unlike the options read by OptionValue, -o takes its value only from the next
            // argument, whatever that looks like; "-oDIR" ends up as an unknown option.
            if (i + 1 == argc) {
                std::fprintf(stderr, "mgthumb: -o needs a file or a folder\n");
                return Parse::Bad;
            }
            // TakePath has already told the reason, and the usage would not help with a bad URI.
            if (!TakePath(argv[++i], &request->out)) return Parse::Refused;
        } else if (options && arg == "-r") {
            request->recursive = true;
        } else if (options && OptionValue(argc, argv, &i, "--format", &value)) {
            // An empty value, left when --format comes last, is refused here as well.
            if (value != "bmp" && value != "png") {
                std::fprintf(stderr, "mgthumb: --format wants bmp or png\n");
                return Parse::Bad;
            }
            request->format = value == "png" ? ThumbFormat::Png : ThumbFormat::Bmp;
            // request->format alone cannot tell a bmp that was asked for from one nobody chose;
            // the check after the loop needs to know.
            formatGiven = true;
        } else if (options && (OptionValue(argc, argv, &i, "-s", &value) ||
                               OptionValue(argc, argv, &i, "--size", &value))) {
            if (!ParseCount(value, &request->size, kMaxSize)) {
                std::fprintf(stderr, "mgthumb: -s wants a size in pixels, 1 to %d\n", kMaxSize);
                return Parse::Bad;
            }
        } else if (options && (OptionValue(argc, argv, &i, "-j", &value) ||
                               OptionValue(argc, argv, &i, "--jobs", &value))) {
            // Bounded only by int; main weighs the number against the count of jobs.
            if (!ParseCount(value, workers, std::numeric_limits<int>::max())) {
                std::fprintf(stderr, "mgthumb: -j wants a number of workers, 1 or more\n");
                return Parse::Bad;
            }
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is one character long, so it does not get here and counts as a file name.
            std::fprintf(stderr, "mgthumb: unknown option %s\n", arg.c_str());
            return Parse::Bad;
        } else {
            std::string path;
            if (!TakePath(arg, &path)) return Parse::Refused;
            request->paths.push_back(path);
        }
    }
    // No message of its own: for Bad, main prints the usage.
    if (request->paths.empty()) return Parse::Bad;
    // Checked after the loop so that the order of -s and --format does not matter. Without
    // --format, -s passes whatever request->format holds.
    if (formatGiven && request->size > 0 && request->format != ThumbFormat::Png) {
        std::fprintf(stderr, "mgthumb: -s makes PNG pictures: --format bmp does not go with it\n");
        return Parse::Bad;
    }
    return Parse::Run;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first, so that the allocations made from here on fall under the new thresholds.
    KeepFreedMemory();
    ThumbRequest request;
    // The default, which -j overwrites.
    int workers = CoreCount();
    switch (ParseArguments(argc, argv, &request, &workers)) {
        // Help that was asked for is output and a success; after a mistake the same text goes to
        // standard error with status 2.
        case Parse::Help: std::fputs(kUsage, stdout); return 0;
        case Parse::Bad: std::fputs(kUsage, stderr); return 2;
        case Parse::Refused: return 2;
        case Parse::Run: break;
    }
    std::vector<ThumbJob> jobs;
    std::string error;
    if (!PlanJobs(request, &jobs, &error)) {
        std::fprintf(stderr, "mgthumb: %s\n", error.c_str());
        return 2;
    }
    // The command line was sound but yielded no files, as an empty folder may, so the status is 1
    // and not 2.
    if (jobs.empty()) {
        std::fprintf(stderr, "mgthumb: no files to make thumbnails of\n");
        return 1;
    }

    // Jobs are reported by their index in this list, so it must keep its order from here on.
    ThumbReport report(jobs);
    // One worker is this process itself.
    if (std::min(jobs.size(), static_cast<size_t>(workers)) > 1) {
        // Reached only with at least two jobs and two workers: three files with -j 2 come here,
        // while one file with -j 8 is made below without starting a process.
        MakeInWorkers(jobs, static_cast<size_t>(workers), &report);
    } else {
        for (size_t i = 0; i < jobs.size(); ++i) {
            report.Started(i);
            // Each job is made and its outcome reported before the next one starts, so here the
            // reports come in the order of the list.
            report.Ended(i, MakeThumbnail(jobs[i]));
        }
    }
    // The report has seen every outcome by now, and its result is the exit status.
    return report.Finish();
}
