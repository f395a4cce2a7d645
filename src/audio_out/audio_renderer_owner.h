#pragma once
#include <cstdint>

// Where an AudioRenderer gets its PCM: the feed thread asks for len bytes in
// the format given to Start and plays whatever buf holds afterwards. Only
// the feed thread calls it; the result is ignored.
class AudioRendererOwner {
public:
    virtual int ReadAudio(uint8_t* buf, int len) = 0;

protected:
    ~AudioRendererOwner() = default;
};
