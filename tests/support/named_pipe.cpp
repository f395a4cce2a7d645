/*
 * Makes a FIFO in a temporary directory and runs a call on it in a second thread, leaving this one
 * free to end a wait.
 */
#include "support/named_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

NamedPipe::NamedPipe(const std::string& name) : m_path(m_dir.File(name)), m_ok(mkfifo(m_path.c_str(), 0600) == 0) {}

int NamedPipe::CallBounded(const std::function<int(const char*)>& call, bool* waited) const {
    std::future<int> result = std::async(std::launch::async, [&] { return call(m_path.c_str()); });
    *waited = result.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    if (*waited) {
        const int writer = ::open(m_path.c_str(), O_WRONLY);
        if (writer >= 0) ::close(writer);
    }
    // get blocks until the call returns, so the writer has to come and go first.
    return result.get();
}
