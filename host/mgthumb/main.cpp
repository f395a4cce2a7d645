// mgthumb: 160 x 120 BMP thumbnails of video files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "thumb_jobs.h"
#include "thumb_progress.h"
#include "thumb_result.h"
#include "torvane_media_graph.h"

namespace {

const char kUsage[] =
    "usage: mgthumb VIDEO [OUT.bmp]\n"
    "       mgthumb [-o DIR] FILE|DIR...\n"
    "Writes a 160 x 120 BMP thumbnail of each video: OUT.bmp, or VIDEO.bmp beside\n"
    "it, or DIR/NAME.bmp with -o. A directory stands for the files in it (hidden\n"
    "and .bmp files left out). Files that are not video are skipped with the\n"
    "reason. Exits 0 when at least one thumbnail was made.\n";

enum class Parse { Run, Help, Bad };

Parse ParseArguments(int argc, char** argv, ThumbRequest* request) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            return Parse::Help;
        } else if (options && arg == "-o") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mgthumb: -o needs a directory\n");
                return Parse::Bad;
            }
            request->outDir = argv[++i];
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

// Empty when the thumbnail was written; otherwise why not, in words.
std::string MakeThumbnail(const ThumbJob& job) {
    // The library says only that a file did not open as media; a file that
    // cannot be read at all is told apart here.
    if (std::FILE* probe = std::fopen(job.input.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    uint8_t* data = nullptr;
    int size = 0;
    const int code = GetPreviewDataWithFile(job.input.c_str(), &data, &size);
    if (code != 0) return ResultText(code);
    std::ofstream out(job.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), size);
    out.close();
    if (!out) return "cannot write " + job.output;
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
    if (!request.outDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(request.outDir, error);
        if (error) {
            std::fprintf(stderr, "mgthumb: cannot create %s: %s\n", request.outDir.c_str(), error.message().c_str());
            return 1;
        }
    }
    const std::vector<ThumbJob> jobs = PlanJobs(request);
    if (jobs.empty()) {
        std::fprintf(stderr, "mgthumb: no files to make thumbnails of\n");
        return 1;
    }

    const int total = static_cast<int>(jobs.size());
    ThumbProgress progress(total);
    int made = 0;
    for (int i = 0; i < total; ++i) {
        progress.Working(i, jobs[i].input);
        const std::string failure = MakeThumbnail(jobs[i]);
        if (failure.empty()) {
            ++made;
            progress.Finish();
            std::printf("%s\n", jobs[i].output.c_str());
            std::fflush(stdout);
        } else if (total == 1) {
            progress.Note("mgthumb: " + jobs[i].input + ": " + failure);
        } else {
            progress.Note("skipped " + jobs[i].input + ": " + failure);
        }
    }
    progress.Finish();
    if (total > 1) {
        progress.Note("made " + std::to_string(made) + " of " + std::to_string(total) + " thumbnails, skipped " +
                      std::to_string(total - made));
    }
    return made > 0 ? 0 : 1;
}
