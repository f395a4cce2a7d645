// mgthumb: 160 x 120 thumbnails of video files, as BMP or PNG.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "file_problem.h"
#include "png_image.h"
#include "result_words.h"
#include "thumb_jobs.h"
#include "thumb_progress.h"
#include "torvane_media_graph.h"

namespace {

const char kUsage[] =
    "usage: mgthumb VIDEO [OUT.bmp|OUT.png]\n"
    "       mgthumb [-o OUT.bmp|OUT.png] VIDEO\n"
    "       mgthumb [-r] [--format bmp|png] [-o DIR] FILE|DIR...\n"
    "Writes a 160 x 120 thumbnail of each video: OUT (a BMP or a PNG by its\n"
    "extension), or VIDEO.bmp beside it, or DIR/NAME.bmp with -o DIR.\n"
    "  -o OUT|DIR      the thumbnail's file (one video) or folder (created)\n"
    "  -r              also the files in the folders of a folder\n"
    "  --format FMT    bmp (the default) or png, for names made by mgthumb\n"
    "A folder stands for the files in it (hidden files and .bmp and .png\n"
    "files left out). Files that are not video are skipped with the reason.\n"
    "Exits 0 when a thumbnail was made and no file failed other than by having\n"
    "no video stream, 1 otherwise, 2 on a wrong command line.\n";

enum class Parse { Run, Help, Bad };

Parse ParseArguments(int argc, char** argv, ThumbRequest* request) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            return Parse::Help;
        } else if (options && arg == "-o") {
            if (!hasValue) {
                std::fprintf(stderr, "mgthumb: -o needs a file or a folder\n");
                return Parse::Bad;
            }
            request->out = argv[++i];
        } else if (options && arg == "-r") {
            request->recursive = true;
        } else if (options && (arg == "--format" || arg.starts_with("--format="))) {
            const std::string value = arg == "--format" ? (hasValue ? argv[++i] : "") : arg.substr(9);
            if (value != "bmp" && value != "png") {
                std::fprintf(stderr, "mgthumb: --format wants bmp or png\n");
                return Parse::Bad;
            }
            request->format = value == "png" ? ThumbFormat::Png : ThumbFormat::Bmp;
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

struct Outcome {
    std::string failure;  // empty when the thumbnail was written
    bool noVideo = false; // the one failure that is no fault: not a video
};

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

Outcome MakeThumbnail(const ThumbJob& job) {
    // The library says only that a file did not open as media; a file that
    // cannot be read at all is told apart here.
    if (std::string problem = FileProblem(job.input); !problem.empty()) return {problem};
    uint8_t* data = nullptr;
    int size = 0;
    const int code = GetPreviewDataWithFile(job.input.c_str(), &data, &size);
    if (code != kPreviewOk) return {ResultWords(ResultOf::Preview, code), code == kPreviewNoVideo};
    bool written = false;
    if (job.format == ThumbFormat::Png) {
        std::string why;
        const std::vector<uint8_t> png = PngFromBmp(data, size, &why);
        if (png.empty()) return {why};
        written = WriteFile(job.output, png.data(), png.size());
    } else {
        written = WriteFile(job.output, data, static_cast<size_t>(size));
    }
    if (!written) return {"cannot write " + job.output};
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    ThumbRequest request;
    switch (ParseArguments(argc, argv, &request)) {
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

    const int total = static_cast<int>(jobs.size());
    ThumbProgress progress(total);
    int made = 0;
    bool failed = false;
    for (int i = 0; i < total; ++i) {
        progress.Working(i, jobs[i].input);
        const Outcome outcome = MakeThumbnail(jobs[i]);
        if (outcome.failure.empty()) {
            ++made;
            progress.Finish();
            std::printf("%s\n", jobs[i].output.c_str());
            std::fflush(stdout);
            continue;
        }
        failed = failed || !outcome.noVideo;
        progress.Note((total == 1 ? "mgthumb: " : "skipped ") + jobs[i].input + ": " + outcome.failure);
    }
    progress.Finish();
    if (total > 1) {
        progress.Note("made " + std::to_string(made) + " of " + std::to_string(total) + " thumbnails, skipped " +
                      std::to_string(total - made));
    }
    return made > 0 && !failed ? 0 : 1;
}
