#pragma once
// An IMediaSource that reads through another up to a number of bytes in
// all and then ends, for work that must give up on a source which never
// gets to the point (the header walk of a huge file that holds no picture).
#include <cstdint>

#include "api/media_source.h"

class LimitedSource final : public IMediaSource {
public:
    // inner stays its owner's and must outlive this one.
    LimitedSource(IMediaSource& inner, int64_t readLimit) : m_inner(inner), m_left(readLimit) {}
    LimitedSource(const LimitedSource&) = delete;
    LimitedSource& operator=(const LimitedSource&) = delete;

    int Open(const char* path, int length) override { return m_inner.Open(path, length); }
    void Close() override { m_inner.Close(); }
    int64_t GetSize() override { return m_inner.GetSize(); }
    // The inner source's reads until the limit is used up; 0 (the end) then.
    int Read(void* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override { return m_inner.Seek(offset, whence); }
    // Nothing to give back: the inner source is not this one's.
    void Release() override {}

private:
    IMediaSource& m_inner;
    int64_t m_left;
};
