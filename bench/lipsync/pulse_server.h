#pragma once
// A private PulseAudio server with one null sink, for measuring what a sink
// plays: started in a runtime directory of its own, pointed at by this
// process's environment (so every client started from here, and libpulse
// inside it, connects to it), and stopped when the object goes.
#include <string>
#include <sys/types.h>

namespace lipsync {

class PulseServer {
public:
    // dir: a directory of the caller's for the socket and the server's state.
    PulseServer(const std::string& dir, const std::string& sinkName, int rate);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // False when the server could not start or did not answer within 10 s.
    bool ready() const { return m_ready; }
    const std::string& monitor() const { return m_monitor; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_monitor;
};

}  // namespace lipsync
