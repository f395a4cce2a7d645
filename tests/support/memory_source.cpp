/*
 * Serves reads and seeks from a byte vector through one position. Reads, seeks and size queries
 * are counted on entry, so refused ones count too. Open only rewinds and leaves the counters
 * alone.
 */
#include "support/memory_source.h"

#include "support/file_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

MemorySource::MemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

MemorySource::MemorySource(const std::string& path) : m_bytes(ReadWholeFile(path)) {}

int MemorySource::Open(const char*, int) {
    m_position = 0;
    return 0;
}

int64_t MemorySource::GetSize() {
    ++m_getSizeCalls;
    return static_cast<int64_t>(m_bytes.size());
}

int MemorySource::Read(void* buffer, int size) {
    ++m_readCalls;
    const int64_t end = static_cast<int64_t>(m_bytes.size());
    const int64_t position = m_position;
    if (!buffer || size <= 0 || position >= end) return 0;
    const int count = static_cast<int>(std::min<int64_t>(size, end - position));
    std::memcpy(buffer, m_bytes.data() + position, count);
    m_position = position + count;
    return count;
}

int64_t MemorySource::Seek(int64_t offset, int whence) {
    ++m_seekCalls;
    int64_t base = 0;
    switch (whence) {
        case 0: base = 0; break;
        case 1: base = m_position; break;
        case 2: base = static_cast<int64_t>(m_bytes.size()); break;
        default: ++m_badWhenceSeeks; return -1;
    }
    // Compared this way round, neither test can overflow, since base is never negative. With base
    // 10, offset -10 lands on 0 and -11 is refused, leaving the position as it was.
    if (offset < -base || offset > INT64_MAX - base) return -1;
    m_position = base + offset;
    return 0;
}
