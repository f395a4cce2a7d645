#pragma once
#include <cstdint>

#include "platform/clock.h"

// What a demultiplexer tells the object that made it, and the time and the
// waits it asks it for. The engine implements it; a demultiplexer without an
// owner tells nobody and goes by the monotonic clock.
class MediaDemuxOwner {
public:
    // Called from ReadPacket when libavformat reports the end of the input,
    // and for each read once reads have kept failing (a source that broke off).
    virtual void OnDemuxEndOfStream() = 0;
    // Microseconds on the clock that tells how long reads have kept failing.
    virtual uint64_t NowMicros() { return platform::MonotonicMicros(); }
    // Waits us microseconds on that clock before a failed read is tried again.
    virtual void SleepMicros(int64_t us) { platform::SleepUntilMicros(platform::MonotonicMicros() + us); }
    // Asked on the reading thread, inside libavformat's calls: true once
    // nothing the demultiplexer does is wanted any more (the engine is
    // ending), so that an open or a read stops at once.
    virtual bool DemuxCancelled() { return false; }

protected:
    ~MediaDemuxOwner() = default;
};
