#include <windows.h>

#include <chrono>
#include <future>

#include "support/named_pipe.h"

namespace {
HANDLE g_server = INVALID_HANDLE_VALUE;
}  // namespace

// A pipe of this process's own, \\.\pipe\mgtest-PID\NAME, that no one writes to.
NamedPipe::NamedPipe(const std::string& name)
    : m_path("\\\\.\\pipe\\mgtest-" + std::to_string(GetCurrentProcessId()) + "\\" + name), m_ok(false) {
    g_server = CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                nullptr);
    m_ok = g_server != INVALID_HANDLE_VALUE;
}

int NamedPipe::CallBounded(const std::function<int(const char*)>& call, bool* waited) const {
    std::future<int> result = std::async(std::launch::async, [&] { return call(m_path.c_str()); });
    *waited = result.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    // A reader that waits gets the pipe's end.
    if (*waited && g_server != INVALID_HANDLE_VALUE) {
        CloseHandle(g_server);
        g_server = INVALID_HANDLE_VALUE;
    }
    return result.get();
}
