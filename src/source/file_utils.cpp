#include "source/file_utils.h"

#include <cstring>

#include "platform/file.h"

int64_t GetFileSize64(const char* path) {
    int64_t size = 0;
    if (!path || !platform::FileSizeByPath(path, &size)) return 0;
    return size;
}

int FileNameFromPath(const char* path, std::string& name) {
    if (!path) return 0;
    const char* separator = std::strrchr(path, '\\');
    if (!separator) separator = std::strrchr(path, '/');
    const char* start = separator ? separator + 1 : path;
    const size_t length = std::strlen(start);
    if (length == 0) return 0;
    name.assign(start, length);
    return static_cast<int>(length);
}
