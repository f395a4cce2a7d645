#pragma once
// One worker: this program started again with the worker argument, joined to
// this process by a socket on the worker's standard input and output.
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
