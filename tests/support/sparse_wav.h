#pragma once
// A WAV file of size bytes whose short data chunk is followed by zeros to
// the end, made sparse where the file system allows: libavformat walks the
// zeros as empty chunks, 8 bytes at a time, a slow open that holds no
// picture.
#include <cstdint>
#include <string>

// false when the file could not be written.
bool WriteSparseWav(const std::string& path, int64_t size);
