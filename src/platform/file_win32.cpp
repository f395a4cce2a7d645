#include <windows.h>

#include <io.h>

#include <cstring>

#include "platform/file.h"

namespace platform {

bool FileSizeByPath(const char* path, int64_t* size) {
    // FindFirstFileA takes wildcards, which no file name holds: a path with
    // one names no file rather than the first match.
    if (!path || std::strpbrk(path, "*?")) return false;
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(path, &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    *size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    return true;
}

// The C runtime refuses to open a directory for reading here; a pipe's or a
// device's name opens at once without waiting, and is let go again.
FILE* OpenFileForReading(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

int SeekFile64(FILE* file, int64_t offset, int whence) {
    // Another whence would reach the C runtime's invalid-parameter handler.
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    return _fseeki64(file, offset, whence) == 0 ? 0 : -1;
}

}  // namespace platform
