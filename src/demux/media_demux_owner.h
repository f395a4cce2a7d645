#pragma once
#include <cstdint>

#include "platform/clock.h"

// What a demultiplexer tells the object that made it, and the time it asks
// it for. The engine implements it; a demultiplexer without an owner tells
// nobody and goes by the monotonic clock.
class MediaDemuxOwner {
public:
    // Called from ReadPacket when libavformat reports the end of the input,
    // and for each read once reads have kept failing (a source that broke off).
    virtual void OnDemuxEndOfStream() = 0;
    // Microseconds on the clock that tells how long reads have kept failing.
    virtual uint64_t NowMicros() { return platform::MonotonicMicros(); }

protected:
    ~MediaDemuxOwner() = default;
};
