#pragma once
// The process behind a private PulseAudio server, found through its socket,
// so that a test can stop it or kill it.
#include <sys/types.h>

#include <chrono>
#include <future>
#include <string>

// The process listening on the unix socket at path; -1 when none is.
pid_t PulseServerPid(const std::string& socket);

// Stops a process until Resume or the object's end: a stopped server would
// outlive the test, as it takes the signal that ends it only once running.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid);
    ~StoppedProcess() { Resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool stopped() const { return m_stopped; }
    void Resume();

private:
    pid_t m_pid;
    bool m_stopped = false;
};

// Runs work on a thread of its own; when it has not ended within bound, the
// process is let go on (so that whatever waits on it ends) and false is
// returned.
template <typename Work>
bool EndsWhileStopped(StoppedProcess& process, std::chrono::seconds bound, Work work) {
    auto done = std::async(std::launch::async, work);
    const bool ended = done.wait_for(bound) == std::future_status::ready;
    process.Resume();
    done.get();
    return ended;
}
