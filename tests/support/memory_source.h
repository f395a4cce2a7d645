#pragma once
// An IMediaSource over bytes held in memory, for tests. It counts the calls
// the library makes and records Release instead of destroying itself, so the
// test that made it keeps it and can look at it afterwards.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "api/media_source.h"

class MemorySource : public IMediaSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes);
    // The whole file's bytes; an empty source when it cannot be read.
    explicit MemorySource(const std::string& path);
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    int Open(const char* path, int length) override;
    void Close() override {}
    int64_t GetSize() override;
    int Read(void* buffer, int size) override;
    // whence 0, 1 or 2; 0 on success, -1 for any other whence or a target
    // before the start. Moving past the end is allowed; reads there give 0.
    int64_t Seek(int64_t offset, int whence) override;
    void Release() override { m_released = true; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    int64_t Position() const { return m_position; }
    int ReadCalls() const { return m_readCalls; }
    int SeekCalls() const { return m_seekCalls; }
    // Seeks with a whence other than 0, 1 or 2 (such as a size query).
    int BadWhenceSeeks() const { return m_badWhenceSeeks; }
    int GetSizeCalls() const { return m_getSizeCalls; }
    bool Released() const { return m_released; }

private:
    std::vector<uint8_t> m_bytes;
    // Atomic so a test thread may watch a source that an engine thread reads.
    std::atomic<int64_t> m_position{0};
    std::atomic<int> m_readCalls{0};
    std::atomic<int> m_seekCalls{0};
    std::atomic<int> m_badWhenceSeeks{0};
    std::atomic<int> m_getSizeCalls{0};
    std::atomic<bool> m_released{false};
};
