/*
 * Turns the command line into a list of jobs. PlanJobs first looks for a single named output,
 * given by -o or by a second path, and leaves its checks to OneOutputFile. Otherwise each path is
 * an input: FilesIn lists a folder's files, and JobFor derives the output name for each. The file
 * system is only looked at here; a folder that may have to be made is just marked in the job.
 */
#include "thumb_jobs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "output_format.h"

namespace fs = std::filesystem;

namespace {

// False also for a path that is missing or cannot be examined, so PlanJobs treats such a path as a
// file.
bool IsDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A file manager's output: not there yet, made empty for the thumbnailer to
// fill, or a thumbnail already (a PNG or a BMP by its first bytes), which a
// run made before.
bool FreeForOutput(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (status.type() != fs::file_type::regular) return false;
    std::ifstream in(path, std::ios::binary);
    char start[8] = {};
    in.read(start, sizeof start);
    // Only the bytes really read are compared: a file of three bytes can match "BM" but not the
    // eight-byte PNG signature.
    const std::string_view read(start, static_cast<size_t>(in.gcount()));
    return read.empty() || read == "\x89PNG\r\n\x1a\n" || (read.size() > 2 && read.starts_with("BM"));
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
            // Keeps the next increment from entering this folder; the walk goes on with its
            // siblings.
            if (!recursive || Hidden(entry.path())) it.disable_recursion_pending();
            continue;
        }
        ThumbFormat thumbnail;
        // Leaving out .bmp and .png keeps a second run over the same folder from making thumbnails
        // of the first run's thumbnails.
        if (Hidden(entry.path()) || FormatOfName(entry.path().string(), &thumbnail)) continue;
        // Lexically: fs::relative follows a link to where it points, which
        // named a linked file's thumbnail after its target, outside -o.
        if (entry.is_regular_file(typeError)) files.push_back(entry.path().lexically_relative(dir));
    }
    // The order of a directory walk is unspecified; sorting makes the job order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// A size overrides --format, since sized pictures are written as PNG.
ThumbFormat FormatOf(const ThumbRequest& request) { return request.size > 0 ? ThumbFormat::Png : request.format; }

// With -o t, the file sub/clip.mp4 found in folder v goes to t/sub/clip.mp4.bmp, and makeFolders
// is set because the name has a folder part. Without -o it goes beside its input, to
// v/sub/clip.mp4.bmp.
ThumbJob JobFor(const fs::path& input, const fs::path& relative, const ThumbRequest& request, bool named) {
    const ThumbFormat format = FormatOf(request);
    const fs::path name = relative.string() + Extension(format);
    ThumbJob job{input.string(), {}, format, request.size, false, named};
    if (request.out.empty()) {
        // Only the file name is added, as the input's parent path already holds the subfolders.
        job.output = (input.parent_path() / name.filename()).string();
    } else {
        job.output = (fs::path(request.out) / name).string();
        job.makeFolders = request.out.ends_with('/') || name.has_parent_path();
    }
    return job;
}

// The job of one input and one output file, or false with *error set.
bool OneOutputFile(const ThumbRequest& request, const std::string& input, const std::string& output,
                   std::vector<ThumbJob>* jobs, std::string* error) {
    ThumbFormat format = ThumbFormat::Png;
    // With a size the name is not consulted, and format keeps its starting value, Png.
    if (request.size == 0 && !FormatOfName(output, &format)) {
        const std::string extension = UnwritableExtension(output);
        *error = extension.empty() ? "no such folder: " + output + " (end it with / to have it made)"
                                   : "unsupported output format: " + extension + " (use .bmp or .png)";
        return false;
    }
    // An empty parent means the current folder, which needs no check.
    const fs::path folder = fs::path(output).parent_path();
    if (!folder.empty() && !IsDirectory(folder.string())) {
        *error = "no such folder: " + folder.string() + " (for " + output + ")";
        return false;
    }
    *jobs = {{input, output, format, request.size, false, true}};
    return true;
}

}  // namespace

// The request must hold at least one path, since paths[0] is read without a check when -o names a
// file.
bool PlanJobs(const ThumbRequest& request, std::vector<ThumbJob>* jobs, std::string* error) {
    const std::vector<std::string>& paths = request.paths;
    const std::string& out = request.out;
    // One output file, named by -o.
    if (!out.empty() && !out.ends_with('/') && !IsDirectory(out)) {
        // Checked before the number of inputs, so a bad extension or a missing folder is the error
        // reported first.
        if (!OneOutputFile(request, paths[0], out, jobs, error)) return false;
        if (paths.size() != 1 || IsDirectory(paths[0])) {
            *error = "-o " + out + " names one thumbnail: give one video file";
            return false;
        }
        return true;
    }
    // Or by a second path.
    if (out.empty() && paths.size() == 2 && !IsDirectory(paths[0])) {
        ThumbFormat format;
        const std::string& second = paths[1];
        // Without a size, a second path such as out.jpg that does not exist also counts as an
        // output, so that OneOutputFile can report the unsupported format. Otherwise it would
        // become an input that is not there.
        const bool named = request.size > 0 ? FreeForOutput(second) || FormatOfName(second, &format)
                                            : FormatOfName(second, &format) ||
                                                  (!fs::exists(second) && !UnwritableExtension(second).empty());
        if (named) return OneOutputFile(request, paths[0], second, jobs, error);
    }
    jobs->clear();
    for (const std::string& path : paths) {
        if (IsDirectory(path)) {
            for (const fs::path& file : FilesIn(path, request.recursive)) {
                // FilesIn gives paths relative to the folder: the input needs the folder put back
                // in front, while the output name uses the relative part.
                jobs->push_back(JobFor(fs::path(path) / file, file, request, false));
            }
        } else {
            jobs->push_back(JobFor(path, fs::path(path).filename(), request, true));
        }
    }
    return true;
}
