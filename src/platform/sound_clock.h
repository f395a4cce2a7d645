#pragma once
// The time the silent output runs on. By default the monotonic clock; a test
// or a fuzzer sets a clock of its own that it moves without real waits.
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class SoundClock {
public:
    virtual uint64_t NowMicros() = 0;
    // Returns once NowMicros() has reached deadline (never for kNoDeadline),
    // or soon after Wake() when stop is set.
    virtual void WaitUntil(uint64_t deadline, const std::atomic<bool>& stop) = 0;
    // Ends the waits whose stop flag is set.
    virtual void Wake() = 0;
    // A clock that moves as fast as the work allows, not by itself: an
    // output on it, once it passed a notification, takes nothing more until
    // the writer has answered it (the next Unlock), or it would run past the
    // sound written.
    virtual bool WaitsForWriter() { return false; }

protected:
    ~SoundClock() = default;
};

// The clock that silent buffers created from now on run on; null restores
// the monotonic clock. The clock must outlive those buffers.
void SetSilentSoundClock(SoundClock* clock);
SoundClock& SilentSoundClock();

}  // namespace platform
