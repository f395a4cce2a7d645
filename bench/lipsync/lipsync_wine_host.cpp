// The Windows side of the lip-sync measurement under Wine: plays CLIP
// through the DLL (sound through DirectSound) and prints, each line flushed,
// what lipsync_host needs to put the pictures on its own clock:
//   tick T            every few milliseconds while it plays, T the
//                     performance counter in seconds when the line is
//                     written (lipsync_host stamps its arrival)
//   open T            OpenFile was called
//   first T, white T  the first picture with pixels, each white one after
//                     a dark one
//   stopped T         the state turned Stopped (at most 2 ms late)
//   end               the last line
// Exit code 1 when the clip does not open or play to its end.
//   lipsync_wine_host CLIP
#include <windows.h>

#include <cstdio>

#include "picture_watcher.h"
#include "platform/clock.h"
#include "torvane_media_graph.h"

namespace {

// The recorder's clock is found from the tick lines, so any monotonic one
// serves: the library's own.
double Now() { return static_cast<double>(platform::MonotonicMicros()) / 1e6; }

using Watcher = lipsync::PictureWatcher<Now>;

void Tick() {
    std::printf("tick %.6f\n", Now());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lipsync_wine_host CLIP\n");
        return 2;
    }
    Watcher watcher;
    IMediaGraph* graph = CreateMediaGraph();
    if (!graph) return 1;
    graph->Init(&watcher);
    const double start = Now();
    std::printf("open %.6f\n", start);
    bool ok = graph->OpenFile(argv[1]) >= 1;
    while (ok && graph->GetState() != Playing && Now() - start < 10) {
        Tick();
        Sleep(2);
    }
    double position = 0, duration = 0;
    graph->GetTimes(&position, &duration);
    const double limit = Now() + duration * 1.5 + 5;
    double stopped = -1;
    while (ok && Now() < limit) {
        Tick();
        if (graph->GetState() == Stopped) {
            stopped = Now();
            break;
        }
        Sleep(2);
    }
    // The sound still on its way plays out before the engine goes.
    for (const double until = Now() + 0.5; Now() < until; Sleep(5)) Tick();
    graph->Release();
    if (watcher.first() >= 0) std::printf("first %.6f\n", watcher.first());
    for (double t : watcher.whites()) std::printf("white %.6f\n", t);
    if (stopped >= 0) std::printf("stopped %.6f\n", stopped);
    std::printf("end\n");
    std::fflush(stdout);
    return ok && stopped >= 0 ? 0 : 1;
}
