#include "worker_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "thumb_worker.h"

extern char** environ;

namespace {

// A socket that landed on a closed standard stream is moved up, so that
// this process's own output never reaches a worker.
int AboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

std::string CannotStart(int error) { return std::string("cannot start a worker: ") + std::strerror(error); }

}  // namespace

WorkerProcess::~WorkerProcess() {
    if (m_pid > 0) Wait();
}

bool WorkerProcess::Start(std::string* error) {
    int ends[2];
    // Close-on-exec, so that no later worker holds this one's socket open and
    // its end is seen as soon as it ends.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = CannotStart(errno);
        return false;
    }
    const int ours = AboveStandardStreams(ends[0]);
    const int theirs = AboveStandardStreams(ends[1]);
    int spawned = errno;  // why a socket could not be moved, unless spawned
    if (ours >= 0 && theirs >= 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
        char* const argv[] = {const_cast<char*>("mgthumb"), const_cast<char*>(kWorkerArgument), nullptr};
        spawned = posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    if (theirs >= 0) close(theirs);
    if (spawned == 0) {
        m_socket = ours;
        return true;
    }
    if (ours >= 0) close(ours);
    m_pid = -1;
    *error = CannotStart(spawned);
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
