/*
 * Switches the trace on through the environment, points descriptor 2 at a temporary file and
 * searches text read back from it. A capture's Text() supplies the string both searches take.
 */
#include "engine/captured_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/file_bytes.h"

bool AskForTrace() {
#ifdef _WIN32
    return _putenv_s("TORVANE_MEDIAGRAPH_TRACE", "1") == 0;
#else
    return setenv("TORVANE_MEDIAGRAPH_TRACE", "1", 1) == 0;
#endif
}

bool HasTraceLine(const std::string& text, const std::string& message) {
    const std::string tail = " " + message + "\n";
    for (size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
        // The 12-character stamp must open a line: at 12 it starts the text, further on a newline
        // must stand 13 back.
        if (at < 12 || (at > 12 && text[at - 13] != '\n')) continue;
        const std::string stamp = text.substr(at - 12, 12);
        bool ok = true;
        for (size_t i = 0; i < stamp.size(); ++i)
            ok &= (i == 2 || i == 5 || i == 8) ? stamp[i] == ':' : std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (ok) return true;
    }
    return false;
}

CapturedStderr::CapturedStderr() : m_path(m_dir.File("stderr.txt")) {
    // Text still buffered goes to the old target, not into the capture.
    std::fflush(stderr);
    m_saved = dup(2);
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Descriptor 2 keeps the file open.
    close(fd);
}

CapturedStderr::~CapturedStderr() {
    dup2(m_saved, 2);
    close(m_saved);
}

std::string CapturedStderr::Text() const {
    const std::vector<uint8_t> bytes = ReadWholeFile(m_path);
    return std::string(bytes.begin(), bytes.end());
}

size_t PicturesDroppedAsTooLate(const std::string& trace) {
    const std::string prefix = "MediaGraph::VideoRenderThread: ";
    const size_t at = trace.find(prefix);
    // Reading stops at the first non-digit, so "3 late" gives 3; with no number after the prefix
    // stoul throws.
    return at == std::string::npos ? 0 : std::stoul(trace.substr(at + prefix.size()));
}
