/*
 * Asks the kernel which process is at the other end of a unix socket, and stops or continues a
 * process by signal.
 */
#include "audio/pulse_process.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

pid_t PulseServerPid(const std::string& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    pid_t pid = -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
        pid = peer.pid;
    close(fd);
    return pid;
}

// A pid of zero or below would make kill address a group of processes, so none reaches it.
StoppedProcess::StoppedProcess(pid_t pid) : m_pid(pid) { m_stopped = pid > 0 && kill(pid, SIGSTOP) == 0; }

void StoppedProcess::Resume() {
    if (m_stopped) kill(m_pid, SIGCONT);
    // Cleared so that a second call, as from the destructor, sends nothing.
    m_stopped = false;
}
