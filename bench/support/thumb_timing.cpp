/*
 * Calls the given function on each file in turn and prints every single time, leaving medians or
 * averages to whoever reads the output.
 */
#include "thumb_timing.h"

#include <cstdio>
#include <cstdlib>

#include "process_stats.h"

namespace bench {

int RunThumbnailTimings(int argc, char** argv, ThumbnailFn thumbnail) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPEATS FILE...\n", argv[0]);
        return 2;
    }
    const int repeats = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int result = thumbnail(argv[i]);
        std::printf("%s\t%d\t", argv[i], result);
        for (int r = 0; r < repeats; ++r) {
            const double start = NowSeconds();
            thumbnail(argv[i]);
            // The clock is read while the arguments are evaluated, before printf runs, so printing
            // is not timed.
            std::printf("%s%.6f", r ? " " : "", NowSeconds() - start);
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace bench
