#pragma once
// A private PulseAudio server with one null sink, for measuring what a sink
// plays: started in a runtime directory of its own, pointed at by this
// process's environment (so every client started from here, and libpulse
// inside it, connects to it), and stopped when the object goes.
#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>

namespace lipsync {

class PulseServer {
public:
    // dir: a directory of the caller's for the socket and the server's state.
    PulseServer(const std::string& dir, const std::string& sinkName, int rate);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // False when the server could not start, did not answer within 10 s or
    // its sink did not take the silence.
    bool ready() const { return m_ready; }
    const std::string& monitor() const { return m_monitor; }

private:
    bool KeepBusy();

    pid_t m_pid = -1;
    bool m_ready = false;
    std::thread m_keeper;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_kept{0};  // bytes of silence written
    std::string m_monitor;
};

}  // namespace lipsync
