/*
 * Loads the shared library on the first call of Library and hands out one table of its exports
 * from then on. Load looks up each export through Resolve, which puts a stub of the same signature
 * in the slot when the lookup finds nothing, so no pointer in the table is null.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "support/shared_library.h"

namespace {

// An export the library lacks ends the process when it is called, so that
// the tests of the other exports still run.
[[noreturn]] void Missing(const char* name) {
    std::fprintf(stderr, "%s is missing from %s\n", name, MG_SHARED_LIBRARY);
    std::abort();
}
IMediaGraph* NoCreateMediaGraph() { Missing("CreateMediaGraph"); }
int NoGatherPreviewBmpData(IMediaSource*, uint8_t**, int*) { Missing("GatherPreviewBmpData"); }
int NoGetPreviewDataWithFile(const char*, uint8_t**, int*) { Missing("GetPreviewDataWithFile"); }

// Function is deduced from both the slot and the stub, so a stub whose signature differs from its
// slot does not compile.
template <typename Function>
void Resolve(HMODULE library, const char* name, Function*& function, Function* missing) {
    function = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (!function) function = missing;
}

MediaGraphLibrary Load() {
    HMODULE library = LoadLibraryA(MG_SHARED_LIBRARY);
    if (!library) {
        std::fprintf(stderr, "LoadLibraryA(%s) failed: %lu\n", MG_SHARED_LIBRARY, GetLastError());
        std::abort();
    }
    MediaGraphLibrary exports;
    Resolve(library, "CreateMediaGraph", exports.CreateMediaGraph, NoCreateMediaGraph);
    Resolve(library, "GatherPreviewBmpData", exports.GatherPreviewBmpData, NoGatherPreviewBmpData);
    Resolve(library, "GetPreviewDataWithFile", exports.GetPreviewDataWithFile, NoGetPreviewDataWithFile);
    return exports;
}

}  // namespace

const MediaGraphLibrary& Library() {
    // A local static is initialised once, even when several threads make the first call together.
    static const MediaGraphLibrary exports = Load();
    return exports;
}
