#pragma once
// An input opened the way the library opens one, for floor variants that
// show what that way costs: the format is probed from the first 64 KiB
// alone, and the file is read through a custom input with a 1 MiB buffer.
#include <cstdio>

#include "ffmpeg_ptr.h"

namespace bench {

class ProbedInput {
public:
    ~ProbedInput();
    // False when the file does not open, no format matches or the stream
    // table cannot be read.
    bool Open(const char* path);
    AVFormatContext* get() const { return m_format.get(); }
    AVFormatContext* operator->() const { return m_format.get(); }

private:
    static int Read(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    FILE* m_file = nullptr;
    ffmpeg::IoContextPtr m_io;
    FormatPtr m_format;
};

}  // namespace bench
