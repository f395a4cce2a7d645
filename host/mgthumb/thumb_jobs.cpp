#include "thumb_jobs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

const char* Extension(ThumbFormat format) { return format == ThumbFormat::Png ? ".png" : ".bmp"; }

bool Hidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.empty() || name[0] == '.';
}

// The files of dir (and with recursive, of its folders), as paths relative
// to dir, sorted.
std::vector<fs::path> FilesIn(const std::string& dir, bool recursive) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            if (!recursive || Hidden(entry.path())) it.disable_recursion_pending();
            continue;
        }
        ThumbFormat thumbnail;
        if (Hidden(entry.path()) || FormatOfName(entry.path().string(), &thumbnail)) continue;
        // Lexically: fs::relative follows a link to where it points, which
        // named a linked file's thumbnail after its target, outside -o.
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().lexically_relative(dir));
    }
    std::sort(files.begin(), files.end());
    return files;
}

ThumbJob JobFor(const fs::path& input, const fs::path& relative, const ThumbRequest& request) {
    const fs::path name = relative.string() + Extension(request.format);
    const fs::path output = request.out.empty() ? input.parent_path() / name.filename() : fs::path(request.out) / name;
    return {input.string(), output.string(), request.format};
}

}  // namespace

bool FormatOfName(const std::string& name, ThumbFormat* format) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    if (end == ".bmp") *format = ThumbFormat::Bmp;
    else if (end == ".png") *format = ThumbFormat::Png;
    else return false;
    return true;
}

bool PlanJobs(const ThumbRequest& request, std::vector<ThumbJob>* jobs, std::string* error) {
    const std::vector<std::string>& paths = request.paths;
    ThumbFormat format;
    // One output file: named by -o, or by a second path.
    if (!request.out.empty() && FormatOfName(request.out, &format) && !IsDirectory(request.out)) {
        if (paths.size() != 1 || IsDirectory(paths[0])) {
            *error = "-o " + request.out + " names one thumbnail: give one video file";
            return false;
        }
        *jobs = {{paths[0], request.out, format}};
        return true;
    }
    if (request.out.empty() && paths.size() == 2 && FormatOfName(paths[1], &format) && !IsDirectory(paths[0])) {
        *jobs = {{paths[0], paths[1], format}};
        return true;
    }
    jobs->clear();
    for (const std::string& path : paths) {
        if (IsDirectory(path)) {
            for (const fs::path& file : FilesIn(path, request.recursive)) {
                jobs->push_back(JobFor(fs::path(path) / file, file, request));
            }
        } else {
            jobs->push_back(JobFor(path, fs::path(path).filename(), request));
        }
    }
    return true;
}
