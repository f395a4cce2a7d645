/*
 * Stands in for the library's sws_scale to count its calls, passing each on unchanged; the count
 * is never reset, so callers compare two readings.
 */
#include "engine/scale_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {
std::atomic<size_t> g_scaled{0};
}  // namespace

size_t ScaledPictures() { return g_scaled; }

extern "C" int sws_scale(SwsContext* context, const uint8_t* const source[], const int sourceStride[], int sliceY,
                         int sliceHeight, uint8_t* const destination[], const int destinationStride[]) {
    using Scale = int (*)(SwsContext*, const uint8_t* const[], const int[], int, int, uint8_t* const[], const int[]);
    // RTLD_NEXT skips this definition, which a default lookup could find again and recurse without
    // end; the static keeps the lookup to once.
    static const Scale library = reinterpret_cast<Scale>(dlsym(RTLD_NEXT, "sws_scale"));
    if (!library) std::abort();
    ++g_scaled;
    return library(context, source, sourceStride, sliceY, sliceHeight, destination, destinationStride);
}
