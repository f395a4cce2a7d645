// Plays FILE to its end through the engine (sound through DirectSound) and
// prints what the host saw: "pictures N position P duration D state S", N
// the pictures handed over until the end (stopped, the engine hands the last
// one over again), P and D in milliseconds. Exit code 1 when the open fails or the end does
// not come within 30 s.
//   mg_directsound_play FILE
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "torvane_media_graph.h"

namespace {

class Host : public IMediaGraphCallback {
public:
    int OnOpened(IMediaSource*, int result) override {
        openResult = result;
        opened = true;
        return 0;
    }
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int, double) override {
        if (header && pixels) ++pictures;
        return 0;
    }
    std::atomic<bool> opened{false};
    std::atomic<int> openResult{0};
    std::atomic<int> pictures{0};
};

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mg_directsound_play FILE\n");
        return 2;
    }
    Host host;
    IMediaGraph* graph = CreateMediaGraph();
    if (!graph) return 1;
    graph->Init(&host);
    bool ok = graph->OpenFile(argv[1]) >= 1 && WaitFor([&] { return host.opened.load(); }, 10000) &&
              host.openResult > 0 && WaitFor([&] { return graph->GetState() == Playing; }, 10000) &&
              WaitFor([&] { return graph->GetState() == Stopped; }, 30000);
    const int pictures = host.pictures;
    double position = 0, duration = 0;
    graph->GetTimes(&position, &duration);
    // What is already on its way to the sound server plays out before the
    // engine and its output go.
    Sleep(1000);
    std::printf("pictures %d position %d duration %d state %d\n", pictures,
                static_cast<int>(position * 1000), static_cast<int>(duration * 1000), static_cast<int>(graph->GetState()));
    graph->Release();
    return ok ? 0 : 1;
}
