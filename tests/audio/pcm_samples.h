#pragma once
// The 16-bit PCM records and sample views the sound tests share.
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/media_types.h"

// Either record: the host's WAVEFORMATEX or the sound layer's own.
template <typename Format = WAVEFORMATEX>
Format Pcm(uint16_t channels, uint32_t rate) {
    Format f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<uint16_t>(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Little-endian 16-bit samples of a byte string (a trailing odd byte is dropped).
inline std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}
