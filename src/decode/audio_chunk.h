#pragma once
// One block of output PCM made from one decoded frame, with that frame's
// timestamp in stream time-base units. A read moves the offset; the bytes
// stay where they are until the chunk goes.
#include <cstddef>
#include <cstdint>
#include <vector>

struct AudioChunk {
    std::vector<uint8_t> bytes;
    size_t readOffset = 0;
    double pts = 0.0;

    size_t Remaining() const { return bytes.size() - readOffset; }
    const uint8_t* Unread() const { return bytes.data() + readOffset; }
};
