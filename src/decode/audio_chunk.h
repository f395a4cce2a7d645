#pragma once
// One block of output PCM made from one decoded frame, with that frame's
// timestamp in stream time-base units. Bytes already read are dropped from
// the front, so m_size always counts what is still to be read.
#include <cstdint>

class AudioChunk {
public:
    AudioChunk() = default;
    ~AudioChunk();
    AudioChunk(const AudioChunk&) = delete;
    AudioChunk& operator=(const AudioChunk&) = delete;

    // Releases what the chunk held, then copies size bytes of src. -1 (and
    // nothing else changed) for a null src or a size below 1; 0 when the copy
    // could not be allocated (size and pts are kept, m_pData stays null);
    // otherwise size.
    int Assign(const uint8_t* src, int size, double pts);

    uint8_t* m_pData = nullptr;
    int32_t m_size = 0;
    double m_pts = 0.0;
};
