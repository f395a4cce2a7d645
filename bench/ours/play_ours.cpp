// Plays media through the library's engine the way a host does, to measure
// what playing costs and how well picture and sound agree.
//   play_ours play FILE WIDTH HEIGHT PICTURES_CSV
//       plays FILE to its end in real time (WIDTH 0: the source size) and
//       prints cpu_s, wall_s, base_rss_kib, peak_rss_kib; every picture
//       handed over goes to PICTURES_CSV (time_s,position_s,index,width,height).
//   play_ours latency FILE FPS TRIES
//       prints opened_s=, open_s=, seek_s= and paused_seek_s=, TRIES timings
//       each: OpenFile to OnOpened and to the first picture with pixels, and
//       Seek to the first picture from the target, playing and paused (with
//       "exact" after TRIES: the target's own picture). FPS: the clip's frame
//       rate, which turns picture indices into times.
//   play_ours rest FILE SECONDS
//       plays FILE for SECONDS, then stays paused for SECONDS, printing
//       "playing" and "paused" as each begins, for the runner to watch the
//       process from outside as it watches other players.
// Sound goes to SDL's driver of SDL_AUDIODRIVER (the runner picks "dummy").
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "play_host.h"
#include "support/process_stats.h"
#include "torvane_media_graph.h"

namespace {

constexpr double kOpenTimeout = 20.0;

using bench::Picture;
using bench::PlayHost;

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Polls the state until it is want; false after timeout seconds.
bool WaitForState(IMediaGraph* graph, GraphState want, double timeout) {
    const double end = bench::NowSeconds() + timeout;
    while (graph->GetState() != want) {
        if (bench::NowSeconds() > end) return false;
        Sleep(0.02);
    }
    return true;
}

bool HasPixels(const Picture& p) { return p.index >= 0; }

int Play(IMediaGraph* graph, PlayHost& host, const char* path, const char* csvPath) {
    const int64_t baseRss = bench::ResidentKiB();
    const double cpu0 = bench::CpuSeconds();
    const double wall0 = bench::NowSeconds();
    graph->OpenFile(path);
    if (!host.WaitFor([](const std::vector<Picture>&, const std::vector<double>& opened) { return !opened.empty(); },
                      kOpenTimeout) ||
        !WaitForState(graph, Playing, kOpenTimeout)) {
        std::fprintf(stderr, "%s did not start playing\n", path);
        return 1;
    }
    double duration = 0.0, position = 0.0;
    graph->GetTimes(&position, &duration);
    if (!WaitForState(graph, Stopped, duration * 2 + kOpenTimeout)) {
        std::fprintf(stderr, "%s did not play to its end\n", path);
        return 1;
    }
    const double cpu = bench::CpuSeconds() - cpu0;
    const double wall = bench::NowSeconds() - wall0;
    std::printf("cpu_s=%.4f\nwall_s=%.4f\nbase_rss_kib=%lld\npeak_rss_kib=%lld\n", cpu, wall,
                static_cast<long long>(baseRss), static_cast<long long>(bench::PeakResidentKiB()));

    FILE* csv = std::fopen(csvPath, "w");
    if (!csv) return 1;
    std::fprintf(csv, "time_s,position_s,index,width,height\n");
    for (const Picture& p : host.Pictures())
        std::fprintf(csv, "%.6f,%.6f,%d,%d,%d\n", p.time - wall0, p.position, p.index, p.width, p.height);
    std::fclose(csv);
    return 0;
}

// Seek targets that jump by at least three seconds, so no picture from
// before a seek can pass for one after it.
std::vector<int> SeekTargets(int tries, double duration) {
    std::vector<int> targets;
    const int span = static_cast<int>(duration) - 3;
    for (int i = 0; i < tries && span > 6; ++i) targets.push_back(1 + (i * 7) % span);
    return targets;
}

int Latency(IMediaGraph* graph, PlayHost& host, const char* path, int fps, int tries, bool exact) {
    std::vector<double> opened, open, seek, pausedSeek;
    for (int i = 0; i < tries; ++i) {
        host.ClearPictures();
        const double start = bench::NowSeconds();
        graph->OpenFile(path);
        // The i-th OnOpened is this open's; pictures before it belong to the
        // file opened before.
        double shown = 0.0;
        const bool seen = host.WaitFor(
            [&](const std::vector<Picture>& pictures, const std::vector<double>& openedAt) {
                if (static_cast<int>(openedAt.size()) <= i) return false;
                for (const Picture& p : pictures)
                    if (HasPixels(p) && p.time >= openedAt[i]) {
                        opened.push_back(openedAt[i] - start);
                        shown = p.time;
                        return true;
                    }
                return false;
            },
            kOpenTimeout);
        if (!seen) {
            std::fprintf(stderr, "no first picture from %s\n", path);
            return 1;
        }
        open.push_back(shown - start);
    }

    double duration = 0.0, position = 0.0;
    graph->GetTimes(&position, &duration);
    // Seek to target, then the time until its first picture; 0 when none came.
    const auto seekTo = [&](int target) {
        host.ClearPictures();
        const double start = bench::NowSeconds();
        graph->Seek(target);
        double shown = 0.0;
        const bool seen = host.WaitFor(
            [&](const std::vector<Picture>& pictures, const std::vector<double>&) {
                for (const Picture& p : pictures)
                    if (HasPixels(p) && (exact ? p.index == target * fps
                                               : p.index >= (target - 1) * fps && p.index < target * fps + fps / 2))
                        return shown = p.time, true;
                return false;
            },
            kOpenTimeout);
        if (!seen) std::fprintf(stderr, "no picture after a seek to %d s\n", target);
        return seen ? shown - start : 0.0;
    };
    for (int target : SeekTargets(tries, duration)) {
        const double took = seekTo(target);
        if (took == 0.0) return 1;
        seek.push_back(took);
        Sleep(0.3);  // let playing settle before the next seek
    }
    // The same from a pause that has settled: the render thread is in its
    // slow cadence of ten intervals a picture.
    for (int target : SeekTargets(tries, duration)) {
        graph->Pause();
        if (!WaitForState(graph, Paused, kOpenTimeout)) return 1;
        Sleep(0.5);
        const double took = seekTo(target);
        if (took == 0.0) return 1;
        pausedSeek.push_back(took);
    }

    const auto print = [](const char* name, const std::vector<double>& values) {
        std::printf("%s=", name);
        for (size_t i = 0; i < values.size(); ++i) std::printf("%s%.6f", i ? " " : "", values[i]);
        std::printf("\n");
    };
    print("opened_s", opened);
    print("open_s", open);
    print("seek_s", seek);
    print("paused_seek_s", pausedSeek);
    return 0;
}

int Rest(IMediaGraph* graph, PlayHost& host, const char* path, double seconds) {
    graph->OpenFile(path);
    if (!host.WaitFor([](const std::vector<Picture>& pictures, const std::vector<double>&) { return !pictures.empty(); },
                      kOpenTimeout) ||
        !WaitForState(graph, Playing, kOpenTimeout)) {
        std::fprintf(stderr, "%s did not play\n", path);
        return 1;
    }
    std::printf("playing\n");
    std::fflush(stdout);
    Sleep(seconds);
    graph->Pause();
    if (!WaitForState(graph, Paused, kOpenTimeout)) return 1;
    std::printf("paused\n");
    std::fflush(stdout);
    Sleep(seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool exact = mode == "latency" && argc == 6 && std::string(argv[5]) == "exact";
    if (!((mode == "play" && argc == 6) || (mode == "latency" && (argc == 5 || exact)) ||
          (mode == "rest" && argc == 4))) {
        std::fprintf(stderr,
                     "usage: %s play FILE WIDTH HEIGHT PICTURES_CSV | latency FILE FPS TRIES [exact]"
                     " | rest FILE SECONDS\n",
                     argv[0]);
        return 2;
    }
    IMediaGraph* graph = CreateMediaGraph();
    if (!graph) return 1;
    PlayHost host(mode == "play" ? std::atoi(argv[3]) : 0, mode == "play" ? std::atoi(argv[4]) : 0);
    graph->Init(&host);
    const int result = mode == "play"   ? Play(graph, host, argv[2], argv[5])
                       : mode == "rest" ? Rest(graph, host, argv[2], std::atof(argv[3]))
                                        : Latency(graph, host, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), exact);
    graph->Release();
    return result;
}
