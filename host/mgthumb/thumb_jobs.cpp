#include "thumb_jobs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool EndsWithBmp(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end == ".bmp";
}

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || EndsWithBmp(name)) continue;
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string OutputFor(const std::string& input, const std::string& outDir) {
    if (outDir.empty()) return input + ".bmp";
    return (fs::path(outDir) / (fs::path(input).filename().string() + ".bmp")).string();
}

}  // namespace

std::vector<ThumbJob> PlanJobs(const ThumbRequest& request) {
    const std::vector<std::string>& paths = request.paths;
    if (request.outDir.empty() && paths.size() == 2 && EndsWithBmp(paths[1]) && !IsDirectory(paths[0])) {
        return {{paths[0], paths[1]}};
    }
    std::vector<ThumbJob> jobs;
    for (const std::string& path : paths) {
        if (IsDirectory(path)) {
            for (const std::string& file : FilesIn(path)) jobs.push_back({file, OutputFor(file, request.outDir)});
        } else {
            jobs.push_back({path, OutputFor(path, request.outDir)});
        }
    }
    return jobs;
}
