/*
 * Loads the shared library at run time and resolves its three exported functions into typed
 * pointers. The first call to Library() does the work. A library or symbol that cannot be found
 * ends the process with the loader's message, so callers need no null checks.
 */
#include "reliability/library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* Export(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol) {
        std::fprintf(stderr, "%s: %s\n", name, dlerror());
        std::abort();
    }
    return symbol;
}

MediaGraphLibrary Load() {
    // The last argument, 0, keeps a driver that the environment already names.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    void* library = dlopen(MG_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::abort();
    }
    MediaGraphLibrary exports;
    exports.CreateMediaGraph = reinterpret_cast<decltype(exports.CreateMediaGraph)>(Export(library, "CreateMediaGraph"));
    exports.GatherPreviewBmpData =
        reinterpret_cast<decltype(exports.GatherPreviewBmpData)>(Export(library, "GatherPreviewBmpData"));
    exports.GetPreviewDataWithFile =
        reinterpret_cast<decltype(exports.GetPreviewDataWithFile)>(Export(library, "GetPreviewDataWithFile"));
    return exports;
}

}  // namespace

const MediaGraphLibrary& Library() {
    // Threads that race to the first call still load once. The handle is not closed, so the
    // pointers stay valid.
    static const MediaGraphLibrary exports = Load();
    return exports;
}
