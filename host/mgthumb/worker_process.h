#pragma once
// One worker: a copy of this process, made by fork, that makes the
// thumbnails of the jobs it is sent over a socket. Forking copies the
// libraries as this process loaded them; a program started afresh would
// first spend tens of milliseconds linking them again.
#include <sys/types.h>

#include <string>

class WorkerProcess {
public:
    WorkerProcess() = default;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    // A worker still running is told that no more jobs come and waited for.
    ~WorkerProcess();

    // False with the reason in *error when the worker could not be started.
    // This process must have no thread but the calling one.
    bool Start(std::string* error);
    int Socket() const { return m_socket; }
    // No more jobs: the worker ends once it has answered the last.
    void EndJobs();
    // Waits for the worker to end; how it ended, in words.
    std::string Wait();

private:
    pid_t m_pid = -1;
    int m_socket = -1;
};
