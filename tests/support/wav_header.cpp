/*
 * Fills a zeroed buffer field by field at fixed offsets, lowest byte first whatever the host's
 * byte order.
 */
#include "support/wav_header.h"

#include <cstring>

std::vector<uint8_t> WavHeader(uint16_t channels, uint32_t rate, uint16_t bitsPerSample, uint32_t dataBytes) {
    std::vector<uint8_t> wav(44, 0);
    auto put = [&wav](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    auto tag = [&wav](size_t at, const char* name) { std::memcpy(&wav[at], name, 4); };
    // One sample of all channels: 1 channel of 16 bits gives 2 bytes.
    const uint32_t block = channels * bitsPerSample / 8;
    tag(0, "RIFF");
    // The size leaves out the first 8 bytes: 44 - 8 = 36.
    put(4, 36 + dataBytes, 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put(16, 16, 4);
    put(20, 1, 2);  // PCM
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * block, 4);  // bytes per second
    put(32, block, 2);
    put(34, bitsPerSample, 2);
    tag(36, "data");
    put(40, dataBytes, 4);
    return wav;
}
