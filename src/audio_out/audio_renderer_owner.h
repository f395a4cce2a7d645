#pragma once
#include <cstdint>

// What one pull carried: whether its first byte has a media time, that time
// in seconds, and how many bytes of sound follow from there (the rest of the
// pull was silence).
struct AudioStamp {
    bool timed = false;
    double start = 0.0;
    int soundBytes = 0;
};

// Where an AudioRenderer gets its PCM: the feed thread asks for len bytes in
// the format given to Start and plays whatever buf holds afterwards. Only
// the feed thread calls it; the result is ignored.
class AudioRendererOwner {
public:
    virtual int ReadAudio(uint8_t* buf, int len) = 0;
    // The same, also telling what the pull carried; the renderer calls this
    // one. An owner that keeps no media time leaves it be: its sound then
    // has no time (stamp untimed).
    virtual int ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) {
        *stamp = AudioStamp{};
        return ReadAudio(buf, len);
    }

protected:
    ~AudioRendererOwner() = default;
};
