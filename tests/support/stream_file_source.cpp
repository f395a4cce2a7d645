/*
 * Serves reads and seeks from one binary stream, clearing its failed state so that one failure
 * does not spoil the next call.
 */
#include "support/stream_file_source.h"

#include <filesystem>
#include <system_error>

StreamFileSource::StreamFileSource(const std::string& path) : m_file(path, std::ios::binary) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // On an error m_size keeps its initial 0.
    if (!error) m_size = static_cast<int64_t>(size);
}

int StreamFileSource::Read(void* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    m_file.read(static_cast<char*>(buffer), size);
    const auto got = m_file.gcount();
    // A read that reached the end leaves the stream failed; the next seek
    // or read starts afresh.
    m_file.clear();
    return static_cast<int>(got);
}

int64_t StreamFileSource::Seek(int64_t offset, int whence) {
    static constexpr std::ios::seekdir kFrom[] = {std::ios::beg, std::ios::cur, std::ios::end};
    // Only 0, 1 and 2 index kFrom.
    if (whence < 0 || whence > 2) return -1;
    m_file.clear();
    m_file.seekg(offset, kFrom[whence]);
    if (m_file.fail()) {
        m_file.clear();
        return -1;
    }
    // Success is 0, not the new position.
    return 0;
}
