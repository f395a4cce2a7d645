// Thumbnail time through the library's export, in-process and warm, beside
// the floor in the same process: each repeat times ours, the floor and the
// floor with the library's steps one right after the other, so all three
// see the same machine and each ratio is taken within one repeat.
//   thumb_pair REPEATS FILE...
// prints per file, tab-separated: FILE, our result, then the medians of our
// seconds, the floor's, the floor-with-steps', ours / floor and
// ours / floor-with-steps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "floor/floor_thumbnail.h"
#include "support/process_stats.h"
#include "torvane_media_graph.h"

namespace {

int Ours(const char* path) {
    uint8_t* data = nullptr;
    int size = 0;
    return GetPreviewDataWithFile(path, &data, &size);
}

double Seconds(const std::function<void()>& work) {
    const double start = bench::NowSeconds();
    work();
    return bench::NowSeconds() - start;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPEATS FILE...\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const int repeats = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const char* path = argv[i];
        // Warm-up, untimed.
        const int result = Ours(path);
        FloorThumbnail(path, false);
        FloorThumbnail(path, true);
        std::vector<double> ours, floor, steps, ratio, stepsRatio;
        for (int r = 0; r < repeats; ++r) {
            ours.push_back(Seconds([&] { Ours(path); }));
            floor.push_back(Seconds([&] { FloorThumbnail(path, false); }));
            steps.push_back(Seconds([&] { FloorThumbnail(path, true); }));
            ratio.push_back(ours.back() / floor.back());
            stepsRatio.push_back(ours.back() / steps.back());
        }
        std::printf("%s\t%d\t%.6f\t%.6f\t%.6f\t%.4f\t%.4f\n", path, result, Median(ours), Median(floor), Median(steps),
                    Median(ratio), Median(stepsRatio));
    }
    return 0;
}
