/*
 * Runs a private PulseAudio daemon as a child process and keeps its null sink supplied with
 * silence. The constructor points the environment at the new socket, forks the daemon, polls it
 * with a throwaway client until it accepts a connection, then starts the keeper thread. That
 * thread shares the atomics m_stop and m_kept with its owner. Teardown ends the daemon first, then
 * the thread, then clears the environment.
 */
#include "pulse_server.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace lipsync {

namespace {

// Whether a client can connect now; libpulse's own answer, no autospawn.
bool Answers() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "mg-lipsync-probe");
    bool ok = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) ok = true;
            // A failed or terminated context is not good, so a refused connection ends the loop
            // with ok still false.
            if (!PA_CONTEXT_IS_GOOD(state) || ok) break;
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        }
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return ok;
}

}  // namespace

PulseServer::PulseServer(const std::string& dir, const std::string& sinkName, int rate)
    : m_monitor(sinkName + ".monitor") {
    const std::string socket = dir + "/native";
    // Set before the fork and the first probe: the child inherits these, and neither the probe nor
    // the keeper names a server itself.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (dir + "/run").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir + "/state").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                                     "--disallow-exit", "--use-pid-file=no", "--disable-shm=yes",
                                     "-L", "module-null-sink sink_name=" + sinkName + " rate=" + std::to_string(rate) +
                                               " channels=2",
                                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    // The pointers lead into args, which must stay unchanged until execvp has used them.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Ends with this process, so a crash leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect sends no signal; the changed parent id gives
        // it away.
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (m_pid < 0) return;
    for (int i = 0; i < 100 && !m_ready; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has exited and been reaped, so its id may be reused; -1 keeps the
            // destructor from signalling it.
            m_pid = -1;
            return;
        }
        m_ready = Answers();
        if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_ready = m_ready && KeepBusy();
}

// Starts the silence and waits (at most 10 s) until the sink takes it in
// real time: a quarter of a second more than its buffer has gone in.
bool PulseServer::KeepBusy() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // 20 ms at 48000 frames a second of 4 bytes each is 3840 bytes.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_simple* out = pa_simple_new(nullptr, "mg-lipsync-keeper", PA_STREAM_PLAYBACK, nullptr, "silence", &spec, nullptr,
                                   &attr, nullptr);
    if (!out) return false;
    m_keeper = std::thread([this, out] {
        static const uint8_t zeros[1920] = {};
        while (!m_stop && pa_simple_write(out, zeros, sizeof zeros, nullptr) >= 0) m_kept += sizeof zeros;
        pa_simple_free(out);
    });
    // 3840 + 48000 = 51840 bytes, reached with the 27th write of 1920; filling the buffer alone
    // would not show that the sink is consuming.
    const int64_t enough = attr.tlength + 48000 * 4 / 4;
    for (int i = 0; i < 1000 && m_kept < enough; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_kept >= enough;
}

PulseServer::~PulseServer() {
    m_stop = true;
    // Must come before the join: a keeper blocked in a write does not look at m_stop.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // The server gone, the keeper's write fails and it ends.
    if (m_keeper.joinable()) m_keeper.join();
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_SERVER"})
        unsetenv(name);
}

}  // namespace lipsync
