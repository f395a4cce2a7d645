// Thumbnail time through the library's export, in-process and warm, timed
// the same way as the floor program.
#include "support/thumb_timing.h"
#include "torvane_media_graph.h"

namespace {

int Thumbnail(const char* path) {
    uint8_t* data = nullptr;
    int size = 0;
    return GetPreviewDataWithFile(path, &data, &size);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunThumbnailTimings(argc, argv, Thumbnail); }
