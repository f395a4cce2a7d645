// The thumbnail floor on its own.
//   thumb_floor [--library-steps] REPEATS FILE...
// prints, per file, its result and REPEATS timings in seconds after one
// untimed warm-up call.
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "floor_thumbnail.h"
#include "thumb_timing.h"

namespace {
int Floor(const char* path) { return FloorThumbnail(path, false); }
int FloorWithSteps(const char* path) { return FloorThumbnail(path, true); }
}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    if (argc > 1 && std::strcmp(argv[1], "--library-steps") == 0) {
        argv[1] = argv[0];
        return bench::RunThumbnailTimings(argc - 1, argv + 1, FloorWithSteps);
    }
    return bench::RunThumbnailTimings(argc, argv, Floor);
}
