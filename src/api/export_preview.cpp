// The two thumbnail exports. Both run on the caller's thread; the thumbnail
// lies in the library's one buffer until the next thumbnail call.
#include <cstring>
#include <exception>
#include <mutex>

#include "preview/preview_builder.h"
#include "source/real_file_source.h"
#include "torvane_media_graph.h"

namespace {

// Every thumbnail is composed in the one process-wide buffer: calls made at
// once wait for each other, so none draws into another's picture.
std::mutex g_thumbnailLock;

// No exception may reach the host. Running out of memory on the way, or a
// lock that cannot be taken, is reported like the preview buffer's own
// allocation failing.
template <typename Work>
int WithoutExceptions(Work work) {
    try {
        return work();
    } catch (const std::exception&) {
        return kPreviewNoInput;
    }
}

// The builder reads the source through a bound of its own.
int Thumbnail(IMediaSource* source, uint8_t** data, int* size) {
    PreviewBuilder builder;
    return builder.Build(source, data, size);
}

}  // namespace

extern "C" TORVANE_MG_EXPORT int TORVANE_MG_CALL GatherPreviewBmpData(IMediaSource* source, uint8_t** data, int* size) {
    if (!source) return kPreviewNoInput;
    return WithoutExceptions([&] {
        std::lock_guard<std::mutex> lock(g_thumbnailLock);
        return Thumbnail(source, data, size);
    });
}

extern "C" TORVANE_MG_EXPORT int TORVANE_MG_CALL GetPreviewDataWithFile(const char* path, uint8_t** data, int* size) {
    if (!path) return kPreviewNoInput;
    return WithoutExceptions([&] {
        std::lock_guard<std::mutex> lock(g_thumbnailLock);
        RealFileSource source;
        if (source.Open(path, static_cast<int>(std::strlen(path))) < 0) return kPreviewNotMedia;
        return Thumbnail(&source, data, size);
    });
}
