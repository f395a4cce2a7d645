#pragma once
// The 44-byte header of a PCM WAV file whose data chunk holds dataBytes.
#include <cstdint>
#include <vector>

std::vector<uint8_t> WavHeader(uint16_t channels, uint32_t rate, uint16_t bitsPerSample, uint32_t dataBytes);
