// The thumbnail exports through the C entry, so a host needs one library.
#include "callback_source.h"
#include "torvane_media_graph.h"
#include "torvane_media_graph_c.h"

namespace {

// Runs one thumbnail export and hands on where its bytes lie.
template <typename Export>
int32_t Handed(Export make, const uint8_t** data, int32_t* size) {
    uint8_t* bytes = nullptr;
    int length = 0;
    const int result = make(&bytes, &length);
    if (result != kPreviewOk) return result;
    *data = bytes;
    *size = length;
    return TMG_OK;
}

}  // namespace

extern "C" {

int32_t tmg_thumbnail_file(const char* path, const uint8_t** data, int32_t* size) {
    if (!data || !size) return TMG_BAD_ARGUMENT;
    if (!path) return TMG_PREVIEW_NO_INPUT;
    return Handed([path](uint8_t** bytes, int* length) { return GetPreviewDataWithFile(path, bytes, length); },
                  data, size);
}

int32_t tmg_thumbnail_source(const tmg_source* source, void* user, const uint8_t** data, int32_t* size) {
    if (!data || !size) return TMG_BAD_ARGUMENT;
    if (!source) return TMG_PREVIEW_NO_INPUT;
    if (!CallbackSource::Usable(source)) return TMG_BAD_ARGUMENT;
    // Only read, never released: it lives on this stack.
    CallbackSource reader(*source, user);
    return Handed([&reader](uint8_t** bytes, int* length) { return GatherPreviewBmpData(&reader, bytes, length); },
                  data, size);
}

}  // extern "C"
