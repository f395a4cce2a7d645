#pragma once
// The process behind a private PulseAudio server, found through its socket,
// so that a test can stop it or kill it.
#include <sys/types.h>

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
