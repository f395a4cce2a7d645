#pragma once
// An IMediaSource over a disk file of any size, read with the standard
// library's streams, for tests that go through the library's exports,
// where its own file source is not to be had. Release only marks it.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

#include "api/media_source.h"

class StreamFileSource final : public IMediaSource {
public:
    explicit StreamFileSource(const std::string& path);
    StreamFileSource(const StreamFileSource&) = delete;
    StreamFileSource& operator=(const StreamFileSource&) = delete;

    int Open(const char*, int) override { return m_file.is_open() ? 0 : -2; }
    void Close() override {}
    int64_t GetSize() override { return m_size; }
    int Read(void* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    void Release() override { m_released = true; }

    bool Released() const { return m_released; }

private:
    std::ifstream m_file;
    int64_t m_size = 0;
    std::atomic<bool> m_released{false};
};
