/*
 * Moves bytes over a socket, repeating a call that a signal broke off and reporting any other
 * failure as false.
 */
#include "socket_io.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>

bool SendAll(int socket, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take only part of the bytes; the next turn goes on from there.
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveSome(int socket, std::string* bytes) {
    std::array<char, 65536> chunk;
    ssize_t n;
    do n = recv(socket, chunk.data(), chunk.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    bytes->append(chunk.data(), static_cast<size_t>(n));
    return true;
}
