#pragma once
// What the default render endpoint holds past DirectSound's play cursor,
// asked of Core Audio (the endpoint DirectSound plays to).
#include <cstdint>

namespace platform {

struct EndpointDelay {
    // Seconds of sound already past the play cursor DirectSound reports but
    // not yet heard; 0 when Core Audio does not answer.
    double heldSeconds = 0.0;
    // The endpoint's period, seconds: how far DirectSound's cursor may stand
    // still while the sound goes on (0 when unknown).
    double periodSeconds = 0.0;
    // DirectSound's play cursor is where it has mixed to (Wine), and no byte
    // past it is taken yet: its write cursor's lead is not needed.
    bool cursorIsMixPosition = false;
};

// Opens (and closes again) a shared-mode stream on the default render
// endpoint to read its figures; the calling thread's COM state is left as
// it was.
EndpointDelay QueryEndpointDelay();

}  // namespace platform
