#include "make_thumbnail.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_problem.h"
#include "media_probe.h"
#include "png_image.h"
#include "preview/preview_builder.h"
#include "result_words.h"
#include "source/real_file_source.h"
#include "torvane_media_graph.h"

namespace {

// Empty when written, else why not.
std::string WriteFile(const ThumbJob& job, const uint8_t* data, size_t size) {
    const std::filesystem::path parent = std::filesystem::path(job.output).parent_path();
    if (job.makeFolders && !parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) return "cannot make the folder " + parent.string() + ": " + error.message();
    }
    std::FILE* out = std::fopen(job.output.c_str(), "wb");
    if (!out) return "cannot write " + job.output + ": " + std::strerror(errno);
    const bool written = std::fwrite(data, 1, size, out) == size;
    const int writeError = errno;
    if (std::fclose(out) != 0 || !written) {
        return "cannot write " + job.output + ": " + std::strerror(written ? errno : writeError);
    }
    return {};
}

// The library opens no path of two bytes or less: a file called "a" in the
// current folder is given as the whole path to it.
std::string WholePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.string();
}

// The library's 160 x 120 thumbnail, through its export.
int LibraryThumbnail(const ThumbJob& job, std::vector<uint8_t>* bmp) {
    uint8_t* data = nullptr;
    int size = 0;
    const int code = GetPreviewDataWithFile(WholePath(job.input).c_str(), &data, &size);
    if (code == kPreviewOk) bmp->assign(data, data + size);
    return code;
}

// The same picture at the job's size, as the export opens the file.
int SizedThumbnail(const ThumbJob& job, std::vector<uint8_t>* bmp) {
    const std::string path = WholePath(job.input);
    RealFileSource source;
    if (source.Open(path.c_str(), static_cast<int>(path.size())) < 0) return kPreviewNotMedia;
    PreviewBuilder builder;
    return builder.BuildPicture(&source, job.size, bmp);
}

// What a failed thumbnail says: nothing in it to show is no fault, and a
// file the library could not open is no fault either when the probe finds
// no media in it; when it finds a format, the file is damaged.
Outcome Failure(const ThumbJob& job, int code) {
    if (code == kPreviewNoVideo || code == kPreviewNoStreams) return {ResultWords(ResultOf::Preview, code), true};
    if (code != kPreviewNotMedia) return {ResultWords(ResultOf::Preview, code)};
    std::error_code error;
    if (std::filesystem::file_size(job.input, error) == 0 && !error) return {"an empty file", true};
    const std::string format = ProbedFormat(job.input);
    if (format.empty()) return {ResultWords(ResultOf::Preview, code), true};
    return {"damaged or cut short: a " + format + " file that does not open"};
}

}  // namespace

Outcome MakeThumbnail(const ThumbJob& job) {
    // The library says only that a file did not open as media; a file that
    // cannot be read at all is told apart here.
    if (std::string problem = FileProblem(job.input); !problem.empty()) return {problem};
    std::vector<uint8_t> bmp;
    const int code = job.size > 0 ? SizedThumbnail(job, &bmp) : LibraryThumbnail(job, &bmp);
    if (code != kPreviewOk) return Failure(job, code);
    std::string why;
    if (job.format == ThumbFormat::Png) {
        const std::vector<uint8_t> png = PngFromBmp(bmp.data(), static_cast<int>(bmp.size()), &why);
        if (png.empty()) return {why};
        why = WriteFile(job, png.data(), png.size());
    } else {
        why = WriteFile(job, bmp.data(), bmp.size());
    }
    return {why};
}
