// A thumbnail of an in-memory input, through the export a host calls.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/memory_source.h"
#include "torvane_media_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(std::vector<uint8_t>(data, data + size));
    uint8_t* image = nullptr;
    int imageSize = 0;
    const int result = GatherPreviewBmpData(&source, &image, &imageSize);
    // Only the documented codes, a full BMP on success, and the caller's
    // source never released.
    if (result < -6 || result > 0 || source.Released()) std::abort();
    if (result == 0 && (imageSize != 57654 || !image || std::memcmp(image, "BM", 2) != 0)) std::abort();
    return 0;
}
