#include "worker_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "thumb_worker.h"

namespace {

// A socket that landed on a closed standard stream is moved up, so that
// this process's own output never reaches a worker.
int AboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// The worker keeps its standard streams and its own socket; the sockets of
// the other workers are closed, so that no worker holds another's open and
// hides its end.
[[noreturn]] void BeWorker(int socket) {
    const int channel = dup2(socket, STDERR_FILENO + 1);
    if (channel < 0) _exit(1);
    close_range(static_cast<unsigned>(channel) + 1, ~0U, 0);
    _exit(RunWorker(channel));
}

std::string CannotStart(int error) { return std::string("cannot start a worker: ") + std::strerror(error); }

}  // namespace

WorkerProcess::~WorkerProcess() {
    if (m_pid > 0) Wait();
}

bool WorkerProcess::Start(std::string* error) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        *error = CannotStart(errno);
        return false;
    }
    const int ours = AboveStandardStreams(ends[0]);
    const int theirs = AboveStandardStreams(ends[1]);
    m_pid = ours >= 0 && theirs >= 0 ? fork() : -1;
    if (m_pid == 0) BeWorker(theirs);
    const int failure = errno;
    if (theirs >= 0) close(theirs);
    if (m_pid > 0) {
        m_socket = ours;
        return true;
    }
    if (ours >= 0) close(ours);
    *error = CannotStart(failure);
    return false;
}

void WorkerProcess::EndJobs() { shutdown(m_socket, SHUT_WR); }

std::string WorkerProcess::Wait() {
    EndJobs();
    int status = 0;
    pid_t waited;
    do waited = waitpid(m_pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    m_pid = -1;
    close(m_socket);
    m_socket = -1;
    if (waited < 0) return std::string("worker lost: ") + std::strerror(errno);
    if (WIFSIGNALED(status)) {
        return "worker ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    }
    return "worker exited with status " + std::to_string(WEXITSTATUS(status));
}
