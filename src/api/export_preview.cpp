// The two thumbnail exports. Both run on the caller's thread; the thumbnail
// lies in the library's buffer until the next thumbnail call.
#include <cstring>
#include <new>

#include "preview/preview_builder.h"
#include "source/real_file_source.h"
#include "torvane_media_graph.h"

namespace {

// No exception may reach the host. Running out of memory on the way is
// reported like the preview buffer's own allocation failing.
template <typename Work>
int WithoutExceptions(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return kPreviewNoInput;
    }
}

}  // namespace

extern "C" TORVANE_MG_EXPORT int TORVANE_MG_CALL GatherPreviewBmpData(IMediaSource* source, uint8_t** data, int* size) {
    if (!source) return kPreviewNoInput;
    return WithoutExceptions([&] {
        PreviewBuilder builder;
        return builder.Build(source, data, size);
    });
}

extern "C" TORVANE_MG_EXPORT int TORVANE_MG_CALL GetPreviewDataWithFile(const char* path, uint8_t** data, int* size) {
    if (!path) return kPreviewNoInput;
    return WithoutExceptions([&] {
        RealFileSource source;
        if (source.Open(path, static_cast<int>(std::strlen(path))) < 0) return kPreviewNotMedia;
        return GatherPreviewBmpData(&source, data, size);
    });
}
