#pragma once
// Stands in for the C runtime's file calls that the file source uses
// (FindFirstFileA for the size, fopen "rb", _fseeki64, fread, fclose).
#include <cstdint>
#include <cstdio>

namespace platform {

// The size of the file at path; false when there is none. A plain stat: the
// path is never expanded as a pattern.
bool FileSizeByPath(const char* path, int64_t* size);

// Opens a regular file for reading in byte mode; null for a missing file, no
// access, or anything that is not a regular file (a directory, a named pipe,
// a device). Never waits for another process, whatever the path names.
FILE* OpenFileForReading(const char* path);

// 64-bit seek; whence is 0, 1 or 2 as in the C library. 0 or -1.
int SeekFile64(FILE* file, int64_t offset, int whence);

}  // namespace platform
