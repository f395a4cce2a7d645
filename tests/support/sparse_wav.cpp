/*
 * Writes a short real WAV file, then stretches it to the asked size by resizing, so the zeros are
 * never written out.
 */
#include "support/sparse_wav.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "support/wav_header.h"

bool WriteSparseWav(const std::string& path, int64_t size) {
    // A quarter of a millisecond of 8 kHz mono sound, then the zeros.
    std::vector<uint8_t> wav = WavHeader(1, 8000, 16, 4);
    wav.resize(wav.size() + 4, 0);
    {
        // The inner block ends the stream's life, closing the file before it is resized by path.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size())))
            return false;
    }
    std::error_code error;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size), error);
    return !error;
}
