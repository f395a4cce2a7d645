#include "make_thumbnail.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "file_problem.h"
#include "png_image.h"
#include "result_words.h"
#include "torvane_media_graph.h"

namespace {

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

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
