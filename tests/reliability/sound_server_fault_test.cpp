// A PulseAudio server that stops answering (a stopped process whose socket
// still takes connections), before a file opens or while it plays, or that
// is killed while it plays, holds up neither the open nor the release, and
// the position goes on meanwhile, never stepping back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "audio/pulse_process.h"
#include "audio/sound_env.h"
#include "pulse_server.h"
#include "support/recording_callback.h"
#include "support/shared_library.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "support/wait.h"

// libpulse synchronises its threads in ways the sanitizers cannot see and
// keeps a few blocks to the end of the process; only its own code is excused.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:libpulse.so.0\ncalled_from_lib:libpulsecommon-16.1.so\nrace:libpulse\n";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libpulse\n"; }

namespace {

// Far above what the open and the release take, far below the 12 s and more
// that they waited for a stopped server.
constexpr std::chrono::seconds kBound{8};

// As the media matrix allows: a position read just before the one a
// picture brings.
constexpr double kBackTolerance = 0.05;

struct ServerCase {
    const char* name;
    bool beforeOpen;  // else once it plays through the server
    bool killed;      // else stopped
};

class SoundServerFault : public testing::TestWithParam<ServerCase> {};

double Position(IMediaGraph* graph) {
    double position = 0.0;
    graph->GetTimes(&position, nullptr);
    return position;
}

TEST_P(SoundServerFault, HoldsUpNeitherTheOpenNorTheReleaseAndTheTimeGoesOn) {
    const ServerCase& c = GetParam();
    Library();  // loaded first: it asks for SDL's dummy driver, which passes PulseAudio by
    ScopedEnv sdl("SDL_AUDIODRIVER", nullptr);
    ScopedEnv backend("MG_SOUND", nullptr);
    TempDir dir;
    lipsync::PulseServer server(dir.path(), "mgfrozen", 48000);
    if (!server.ready()) GTEST_SKIP() << "PulseAudio could not start here";
    const pid_t pid = PulseServerPid(dir.File("native"));
    ASSERT_GT(pid, 0);
    std::optional<StoppedProcess> stopped;
    bool struck = false;
    const auto strike = [&] {
        struck = c.killed ? kill(pid, SIGKILL) == 0 : stopped.emplace(pid).stopped();
    };
    if (c.beforeOpen) strike();

    RecordingCallback callback;
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    graph->Init(&callback);
    graph->OpenFile(MediaPath("player_red_green_320x240_10s.mp4").c_str());
    int result = 0;
    const bool opened = callback.WaitForOpened(1, &result, kBound);
    if (opened && !c.beforeOpen && WaitUntil([&] { return Position(graph) >= 1.0; }, std::chrono::seconds(10)))
        strike();
    const double from = Position(graph);
    double most = from;
    double back = 0.0;
    const bool goesOn = opened && WaitUntil(
                                      [&] {
                                          const double now = Position(graph);
                                          back = std::max(back, most - now);
                                          most = std::max(most, now);
                                          return now >= from + 1.0;
                                      },
                                      kBound);
    bool released = true;
    if (stopped)
        released = EndsWhileStopped(*stopped, kBound, [graph] { graph->Release(); });
    else
        graph->Release();

    ASSERT_TRUE(struck) << "never played through the server";
    EXPECT_TRUE(opened) << "no OnOpened within " << kBound.count() << " s";
    EXPECT_GE(result, 1);
    EXPECT_TRUE(goesOn) << "the position stood at " << most << " s";
    EXPECT_LE(back, kBackTolerance) << "s back from " << most << " s";
    EXPECT_TRUE(released) << "Release waited for the server";
}

INSTANTIATE_TEST_SUITE_P(Faults, SoundServerFault,
                         testing::Values(ServerCase{"StoppedBeforeTheOpen", true, false},
                                         ServerCase{"StoppedWhilePlaying", false, false},
                                         ServerCase{"KilledWhilePlaying", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
