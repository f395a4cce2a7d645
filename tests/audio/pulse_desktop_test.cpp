// The path a desktop user's sound takes: SDL's PulseAudio driver into a
// PulseAudio server. The test runs a server of its own with a null sink and
// records the sink's monitor with parec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_test_media.h"
#include "audio/recording_owner.h"
#include "audio/sound_env.h"
#include "audio_out/audio_renderer.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/wait.h"

// libpulse synchronises its threads in ways the sanitizers cannot see and
// keeps a few blocks to the end of the process; only its own code is excused.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:libpulse.so.0\ncalled_from_lib:libpulsecommon-16.1.so\nrace:libpulse\n";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libpulse\n"; }

namespace {

constexpr int kRate = 44100;
constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 8000.0;
constexpr uint64_t kToneSamples = kRate * 2;  // one second of two channels

// Starts args with standard output into outFile; -1 when it cannot start.
// The child is told to end with the test process, so a test that crashes
// leaves no server behind.
pid_t Spawn(std::vector<std::string> args, const std::string& outFile = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
}

// A long-running child, ended with SIGTERM when the object goes.
class Child {
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child() { Stop(); }
    bool started() const { return m_pid > 0; }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

// Runs args to its end; its standard output as text, or nullopt on failure
// (a program that cannot start exits with 127).
std::optional<std::string> Output(std::vector<std::string> args, const std::string& outFile) {
    const pid_t pid = Spawn(std::move(args), outFile);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const std::vector<uint8_t> text = ReadWholeFile(outFile);
    return std::string(text.begin(), text.end());
}

// Polls until check holds, for at most ten seconds.
bool Eventually(const std::function<bool()>& check) { return WaitUntil(check, std::chrono::seconds(10)); }

// Points libpulse at a private runtime directory for the test's life.
class PulseEnv {
public:
    explicit PulseEnv(const TempDir& dir) : m_socket(dir.File("native")) {
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", dir.File("pulse").c_str(), 1);
        setenv("PULSE_STATE_PATH", dir.File("state").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
    }
    ~PulseEnv() {
        for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_SERVER"})
            unsetenv(name);
    }
    const std::string& socket() const { return m_socket; }

private:
    std::string m_socket;
};

TEST(PulseAudioDesktop, ToneIsRecordedFromTheSinkAtItsFrequencyAndLength) {
    TempDir dir;
    PulseEnv pulse(dir);
    Child server(Spawn({"pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                        "--disallow-exit", "--use-pid-file=no", "--disable-shm=yes",
                        "-L", "module-null-sink sink_name=mgtest rate=44100 channels=2",
                        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + pulse.socket()}));
    const std::string info = dir.File("info.txt");
    if (!server.started() || !Eventually([&] { return Output({"pactl", "info"}, info).has_value(); }))
        GTEST_SKIP() << "PulseAudio could not start here (is the pulseaudio package installed?)";

    const std::string recording = dir.File("monitor.raw");
    Child recorder(Spawn({"parec", "--device=mgtest.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                          "--latency-msec=20"},
                         recording));
    ASSERT_TRUE(recorder.started());
    const std::string outputs = dir.File("outputs.txt");
    ASSERT_TRUE(Eventually([&] {
        const auto text = Output({"pactl", "list", "short", "source-outputs"}, outputs);
        return text && !text->empty();
    })) << "parec did not connect";

    SoundEnv env("pulseaudio");
    RecordingOwner owner([](int16_t* s, int count, uint64_t first) {
        for (int i = 0; i < count; ++i) {
            const uint64_t n = first + i;
            const double t = static_cast<double>(n / 2) / kRate;
            s[i] = n < kToneSamples ? static_cast<int16_t>(kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * t))
                                    : 0;
        }
    });
    {
        AudioRenderer renderer(&owner);
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
        ASSERT_EQ(renderer.Start(&format), 0);
        // The tone is 22 quarters; ten more of silence let it reach the sink.
        ASSERT_TRUE(owner.WaitForPulls(32));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Stop();
    server.Stop();

    const std::vector<uint8_t> bytes = ReadWholeFile(recording);
    const std::vector<int16_t> left = Channel(bytes, 2, 0);
    const std::vector<int16_t> right = Channel(bytes, 2, 1);
    size_t first = 0;
    while (first < left.size() && std::abs(left[first]) < 200) ++first;
    size_t last = left.size();
    while (last > first && std::abs(left[last - 1]) < 200) --last;
    ASSERT_LT(first, last) << "nothing was heard in " << left.size() << " recorded frames";
    EXPECT_NEAR((last - first) / static_cast<double>(kRate), 1.0, 0.02);
    const std::vector<int16_t> tone(left.begin() + first, left.begin() + last);
    EXPECT_NEAR(CrossingFrequency(tone, kRate), kToneHz, 2.0);
    EXPECT_NEAR(ToneAmplitude(tone, kToneHz, kRate), kToneAmplitude, kToneAmplitude * 0.05);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), right.begin()));
}

}  // namespace
