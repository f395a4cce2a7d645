// Measures lip sync end to end: a clip with a white picture and a beep at
// every whole second plays through a private PulseAudio server's null sink
// while a recorder puts each sample of the sink's monitor at the time it was
// played; each offset is (beep heard) - (white picture handed to the host).
//   lipsync_host play CLIP [BOUND_MS]   through the library (its sound output
//                                       as MG_SOUND chooses); with BOUND_MS,
//                                       exits 1 unless every offset and the
//                                       first-sound delay are within it
//   lipsync_host ffplay CLIP HOOK_SO    the same through ffplay, whose
//                                       presentations HOOK_SO logs
//   lipsync_host wine CLIP HOST_EXE     the same through the Windows DLL
//                                       under Wine (DirectSound through
//                                       winepulse), HOST_EXE being
//                                       lipsync_wine_host.exe
//   lipsync_host validate               the recorder against beeps played
//                                       at known times by libpulse itself
// Prints key=value lines (times in ms). Exits 77 when no private server
// could start (no pulseaudio).
#include <pulse/simple.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "beeps.h"
#include "pulse_recorder.h"
#include "pulse_server.h"
#include "picture_watcher.h"
#include "torvane_media_graph.h"

namespace {

using lipsync::Now;

constexpr int kSkip = 77;
constexpr const char* kSink = "lipsync";
constexpr int kSinkRate = 48000;
constexpr double kSettle = 0.5;  // recorder running before, sink drained after

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

using Watcher = lipsync::PictureWatcher<Now>;

struct Run {
    std::vector<double> whites;
    double firstPicture = -1;
    double opened = -1;  // when OpenFile was called
    bool ended = false;
    double wall = 0;      // open to the end, seconds
    double stopped = -1;  // when the state turned Stopped (-1: not seen)
};

Run PlayOurs(const char* clip) {
    Run run;
    Watcher watcher;
    IMediaGraph* graph = CreateMediaGraph();
    if (!graph) return run;
    graph->Init(&watcher);
    const double start = Now();
    run.opened = start;
    graph->OpenFile(clip);
    while (graph->GetState() != Playing && Now() - start < 10) Sleep(0.01);
    double position = 0, duration = 0;
    graph->GetTimes(&position, &duration);
    const double limit = Now() + duration * 1.5 + 5;
    while (graph->GetState() == Playing && Now() < limit) Sleep(0.002);
    run.ended = graph->GetState() == Stopped;
    run.wall = Now() - start;
    if (run.ended) run.stopped = Now();
    graph->Release();
    run.whites = watcher.whites();
    run.firstPicture = watcher.first();
    return run;
}

Run PlayFfplay(const char* clip, const char* hook, const std::string& log) {
    Run run;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("LD_PRELOAD", hook, 1);
        setenv("LIPSYNC_PRESENT_LOG", log.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        execlp("ffplay", "ffplay", "-hide_banner", "-loglevel", "error", "-autoexit", clip,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(log);
    double t = 0;
    int luma = 0;
    bool white = false;
    while (in >> t >> luma) {
        if (luma < 0) continue;
        if (run.firstPicture < 0) run.firstPicture = t;
        if (luma > 128 && !white) run.whites.push_back(t);
        white = luma > 128;
    }
    return run;
}

// Runs lipsync_wine_host under Wine and puts its times on this clock: each
// line it writes carries its performance counter, and the smallest
// (arrival - counter) over its ticks is the offset between the two clocks
// (a line is never read before it was written).
Run PlayWine(const char* clip, const char* exe) {
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("WINEDEBUG", "-all", 0);
        execlp("wine", "wine", exe, clip, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return run;
    }
    // Wine's server, started by the first program, may hold the pipe open
    // after the host exits: the host's "end" line ends the reading.
    FILE* in = fdopen(out[0], "r");
    double offset = INFINITY;
    std::vector<std::pair<std::string, double>> events;
    char line[256];
    while (in && std::fgets(line, sizeof line, in)) {
        const double arrived = Now();
        std::istringstream fields(line);
        std::string key;
        double value = 0;
        fields >> key >> value;
        if (key == "end") break;
        if (key == "tick")
            offset = std::min(offset, arrived - value);
        else
            events.emplace_back(key, value);
    }
    if (in) fclose(in);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    run.wall = Now() - start;
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::isfinite(offset);
    if (!std::isfinite(offset)) return run;
    for (const auto& [key, value] : events) {
        if (key == "open") run.opened = value + offset;
        if (key == "first") run.firstPicture = value + offset;
        if (key == "white") run.whites.push_back(value + offset);
        if (key == "stopped") run.stopped = value + offset;
    }
    return run;
}

// Beeps of 40 ms at 1 kHz every second, written through libpulse; the time
// each is heard is the write's end plus the stream's latency, less what was
// written after the beep's first sample.
std::vector<double> PlayKnownBeeps(int count) {
    constexpr int kRate = 48000;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    pa_simple* out = pa_simple_new(nullptr, "mg-lipsync-beeper", PA_STREAM_PLAYBACK, kSink, "beeps", &spec, nullptr,
                                   nullptr, nullptr);
    std::vector<double> heard;
    if (!out) return heard;
    constexpr int kBlock = kRate / 100;
    std::vector<int16_t> block(kBlock);
    uint64_t written = 0;
    for (int second = 0; second < count + 1; ++second) {
        for (int b = 0; b < 100; ++b) {
            for (int i = 0; i < kBlock; ++i) {
                const double t = static_cast<double>(b * kBlock + i) / kRate;
                block[i] = second > 0 && t < 0.04 ? static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000 * t)) : 0;
            }
            pa_simple_write(out, block.data(), block.size() * 2, nullptr);
            const double now = Now();
            written += kBlock;
            if (second > 0 && b == 0) {
                const double latency = pa_simple_get_latency(out, nullptr) / 1e6;
                // The beep's first sample is the first of this block; the
                // second sample (the first loud one at a quarter scale of a
                // 1 kHz sine at 48 kHz) follows by 1/kRate.
                heard.push_back(now + latency - static_cast<double>(kBlock - 1) / kRate);
            }
        }
    }
    pa_simple_drain(out, nullptr);
    pa_simple_free(out);
    return heard;
}

// A gap in the sound (or sound dropped) moves every later beep: the beeps
// are a second apart in the clip, so the worst distance from that shows it
// (and the count of beeps, one lost). The last sound is heard as long after
// the last beep as the clip's sound runs on after it, which the caller
// knows (a container's length may run past its sound).
void PrintContinuity(const std::vector<double>& beeps, const Run& run) {
    double worst = 0;
    std::printf("beep_interval_errors_ms=");
    for (size_t i = 1; i < beeps.size(); ++i) {
        const double error = beeps[i] - beeps[i - 1] - 1.0;
        std::printf("%s%.1f", i > 1 ? " " : "", error * 1e3);
        worst = std::max(worst, std::abs(error));
    }
    std::printf("\nbeep_interval_error_max_ms=%.1f\n", worst * 1e3);
    const double lastBeepAt = beeps.empty() ? NAN : std::round(beeps.back() - beeps.front());
    const double afterBeep = beeps.empty() || run.stopped < 0 ? NAN : run.stopped - beeps.back();
    std::printf("last_beep_at_s=%.0f\nstopped_after_last_beep_ms=%.1f\n", lastBeepAt, afterBeep * 1e3);
}

void PrintFigures(const char* prefix, const lipsync::SyncFigures& f) {
    std::printf("%spairs=%d\n%smedian_ms=%.1f\n%smin_ms=%.1f\n%smax_ms=%.1f\n%sdrift_ms_per_min=%.1f\n", prefix,
                f.pairs, prefix, f.median * 1e3, prefix, f.min * 1e3, prefix, f.max * 1e3, prefix,
                f.driftPerMinute * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "play" && (argc == 3 || argc == 4)) || ((mode == "ffplay" || mode == "wine") && argc == 4) ||
          (mode == "validate" && argc == 2))) {
        std::fprintf(stderr, "usage: %s play CLIP [BOUND_MS] | ffplay CLIP HOOK_SO | wine CLIP HOST_EXE | validate\n",
                     argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    char dirTemplate[] = "/tmp/mg-lipsync-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    int result = 0;
    {
        lipsync::PulseServer server(dir, kSink, kSinkRate);
        if (!server.ready()) {
            std::printf("skipped=no private PulseAudio server could start\n");
            return kSkip;
        }
        lipsync::PulseRecorder recorder;
        if (!recorder.Start(server.monitor())) {
            std::fprintf(stderr, "the recorder did not connect\n");
            return 1;
        }
        Sleep(kSettle);
        Run run;
        std::vector<double> known;
        if (mode == "play")
            run = PlayOurs(argv[2]);
        else if (mode == "ffplay")
            run = PlayFfplay(argv[2], argv[3], dir + "/presented.txt");
        else if (mode == "wine")
            run = PlayWine(argv[2], argv[3]);
        else
            known = PlayKnownBeeps(10);
        Sleep(kSettle);
        recorder.Stop();
        const std::vector<double> beeps =
            lipsync::BeepOnsets(recorder.samples(), lipsync::PulseRecorder::kRate, recorder.sampleClock());
        std::printf("recorder_spread_ms=%.1f\nbeeps=%zu\n", recorder.estimateSpread() * 1e3, beeps.size());
        if (mode == "validate") {
            PrintFigures("recorder_error_", lipsync::Pair(known, beeps));
        } else {
            const lipsync::SyncFigures f = lipsync::Pair(run.whites, beeps);
            const double firstSound = beeps.empty() || run.firstPicture < 0 ? NAN : beeps.front() - run.firstPicture;
            std::vector<double> offsets;
            lipsync::Pair(run.whites, beeps, &offsets);
            std::printf("ended=%d\nwall_s=%.3f\nwhite_pictures=%zu\n", run.ended ? 1 : 0, run.wall, run.whites.size());
            PrintFigures("", f);
            const double firstPicture = run.firstPicture < 0 || run.opened < 0 ? NAN : run.firstPicture - run.opened;
            std::printf("first_picture_after_open_ms=%.1f\n", firstPicture * 1e3);
            std::printf("first_sound_ms=%.1f\noffsets_ms=", firstSound * 1e3);
            for (size_t i = 0; i < offsets.size(); ++i) std::printf("%s%.1f", i ? " " : "", offsets[i] * 1e3);
            std::printf("\n");
            PrintContinuity(beeps, run);
            if (mode == "play" && argc == 4) {
                const double bound = std::atof(argv[3]) / 1e3;
                const bool ok = run.ended && f.pairs > 0 && f.pairs + 1 >= static_cast<int>(run.whites.size()) &&
                                std::abs(f.min) <= bound && std::abs(f.max) <= bound && std::abs(firstSound) <= bound;
                result = ok ? 0 : 1;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
