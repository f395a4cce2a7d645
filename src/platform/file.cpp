#include "platform/file.h"

#include <sys/stat.h>

namespace platform {

bool FileSizeByPath(const char* path, int64_t* size) {
    struct stat info {};
    if (!path || stat(path, &info) != 0) return false;
    // A directory has no byte size of its own, as the find data reports it.
    *size = S_ISDIR(info.st_mode) ? 0 : static_cast<int64_t>(info.st_size);
    return true;
}

FILE* OpenFileForReading(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

int SeekFile64(FILE* file, int64_t offset, int whence) {
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    return fseeko(file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

}  // namespace platform
