#include "support/sparse_wav.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

bool WriteSparseWav(const std::string& path, int64_t size) {
    constexpr uint32_t kDataBytes = 4;
    std::vector<uint8_t> wav(44 + kDataBytes, 0);
    auto put = [&wav](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    auto tag = [&wav](size_t at, const char* name) { std::memcpy(&wav[at], name, 4); };
    tag(0, "RIFF");
    put(4, 36 + kDataBytes, 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put(16, 16, 4);
    put(20, 1, 2);      // PCM
    put(22, 1, 2);      // mono
    put(24, 8000, 4);   // samples per second
    put(28, 16000, 4);  // bytes per second
    put(32, 2, 2);      // block align
    put(34, 16, 2);     // bits per sample
    tag(36, "data");
    put(40, kDataBytes, 4);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size())))
            return false;
    }
    std::error_code error;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size), error);
    return !error;
}
