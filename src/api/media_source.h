#pragma once
// The byte source through which the library reads all media. Hosts may
// implement it; the order of the virtual slots is part of the contract.
//
// The library reads a source on one thread at a time: an engine's graph
// thread once the engine owns it, the caller's thread in a thumbnail call.
// It calls only GetSize, Read, Seek and Release on a host's source, which
// is to be open already.
#include <stdint.h>

#include "abi.h"

class IMediaSource {
public:
    IMediaSource() : m_tag(0) {}
    // The library never deletes a source: it calls Release.
    TORVANE_MG_SLOT0_DESTRUCTOR(IMediaSource)                // 0
    // Called by the library only on the file sources it makes itself
    // (OpenFile, GetPreviewDataWithFile): 0 when the file opened, -2 when it
    // could not be, -3 for a null path or a length of 2 or less.
    virtual int     Open(const char* path, int length) = 0;  // 1
    // Never called on a host's source.
    virtual void    Close() = 0;                             // 2
    // The size in bytes, as FFmpeg asks for it; negative when unknown, and
    // FFmpeg then asks Seek(-1, 2) instead.
    virtual int64_t GetSize() = 0;                           // 3
    // Fills up to size bytes from the current position and returns the
    // count, 0 when no more data follows. A negative result is a failure
    // that may pass: the read is tried again every 10 ms, and one that keeps
    // failing for 2 s ends the input there. A read that blocks holds up its
    // engine's Release and next open until it returns.
    virtual int     Read(void* buffer, int size) = 0;        // 4
    // whence: 0 start, 1 current, 2 end; negative on failure, else 0 or the
    // new position (only the sign is looked at). The library seeks from the
    // start, and from the end only as above.
    virtual int64_t Seek(int64_t offset, int whence) = 0;    // 5
    // Called once by an engine that owned the source, when it is done with
    // it: on its graph thread after a failed open's OnOpened or when the
    // next open closes the media, on the thread of the engine's Release
    // otherwise. Thumbnail calls never release their source.
    virtual void    Release() = 0;                           // 6
    // Never called.
    virtual int     Reserved(int32_t) { return 0; }          // 7
    // Never called by the library; the host may ask the file sources that
    // OnOpened hands it: *name then points at the file's name, wide, valid
    // as long as the source, and the result is the name's length in bytes
    // (UTF-8). This default leaves *name alone and returns 0.
    virtual int     GetName(wchar_t**) { return 0; }         // 8
    // Never called: a value of the host's own, kept in m_tag, which the
    // library never reads.
    virtual void    SetTag(int value) { m_tag = value; }     // 9
    TORVANE_MG_TRAILING_DESTRUCTOR(IMediaSource)

    int32_t m_tag;
};
