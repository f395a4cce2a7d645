#pragma once
// The byte source through which the library reads all media. Hosts may
// implement it; the order of the virtual slots is part of the contract.
#include <stdint.h>

#include "abi.h"

class IMediaSource {
public:
    IMediaSource() : m_tag(0) {}
    TORVANE_MG_SLOT0_DESTRUCTOR(IMediaSource)                // 0
    virtual int     Open(const char* path, int length) = 0;  // 1
    virtual void    Close() = 0;                             // 2
    virtual int64_t GetSize() = 0;                           // 3
    // Fills up to size bytes from the current position; returns the count,
    // 0 when no more data follows.
    virtual int     Read(void* buffer, int size) = 0;        // 4
    // whence: 0 start, 1 current, 2 end; negative on failure.
    virtual int64_t Seek(int64_t offset, int whence) = 0;    // 5
    virtual void    Release() = 0;                           // 6
    virtual int     Reserved(int32_t) { return 0; }          // 7
    virtual int     GetName(wchar_t**) { return 0; }         // 8
    virtual void    SetTag(int value) { m_tag = value; }     // 9
    TORVANE_MG_TRAILING_DESTRUCTOR(IMediaSource)

    int32_t m_tag;
};
