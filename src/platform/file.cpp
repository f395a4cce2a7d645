#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool FileSizeByPath(const char* path, int64_t* size) {
    struct stat info {};
    if (!path || stat(path, &info) != 0) return false;
    // A directory has no byte size of its own, as the find data reports it.
    *size = S_ISDIR(info.st_mode) ? 0 : static_cast<int64_t>(info.st_size);
    return true;
}

FILE* OpenFileForReading(const char* path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may
    // never come; the type is only known once the descriptor exists.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

int SeekFile64(FILE* file, int64_t offset, int whence) {
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    return fseeko(file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

}  // namespace platform
