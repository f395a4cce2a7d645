/*
 * Opens a file for FFmpeg through stdio callbacks. Open picks the format from the file's first
 * bytes, then FFmpeg pulls data through Read and Seek, which find the FILE through the opaque
 * pointer to this object. The object must therefore stay at one address while its format is open.
 */
#include "probed_input.h"

#include <cstring>

namespace bench {

namespace {
constexpr int kBufferSize = 1048576;
constexpr int kProbeSize = 65536;
}  // namespace

ProbedInput::~ProbedInput() {
    // The format goes first because it still points at the I/O context, whose callbacks use the
    // file.
    m_format.reset();
    m_io.reset();
    if (m_file) std::fclose(m_file);
}

bool ProbedInput::Open(const char* path) {
    m_file = std::fopen(path, "rb");
    if (!m_file) return false;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (!buffer) return false;
    m_io.reset(avio_alloc_context(buffer, kBufferSize, 0, this, Read, nullptr, Seek));
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    // The probe borrows the still unused I/O buffer; the rewind below makes FFmpeg's first Read
    // start at byte 0 again.
    const int probed = static_cast<int>(std::fread(buffer, 1, kProbeSize, m_file));
    if (probed <= 0) return false;
    std::memset(buffer + probed, 0, AVPROBE_PADDING_SIZE);
    std::fseek(m_file, 0, SEEK_SET);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = buffer;
    probe.buf_size = probed;
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    // The first pass tries formats that read through an opened input, this one those that do
    // without.
    if (!format) format = av_probe_input_format(&probe, 0);
    if (!format) return false;

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return false;
    raw->pb = m_io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&raw, "", format, nullptr) < 0) return false;
    m_format.reset(raw);
    return avformat_find_stream_info(raw, nullptr) >= 0;
}

int ProbedInput::Read(void* opaque, uint8_t* buffer, int size) {
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), static_cast<ProbedInput*>(opaque)->m_file);
    // End of file must be reported as AVERROR_EOF, not as 0 bytes.
    return n > 0 ? static_cast<int>(n) : AVERROR_EOF;
}

int64_t ProbedInput::Seek(void* opaque, int64_t offset, int whence) {
    FILE* file = static_cast<ProbedInput*>(opaque)->m_file;
    // A size query must not move the file, so the position is put back.
    if (whence == AVSEEK_SIZE) {
        const int64_t here = ftello(file);
        fseeko(file, 0, SEEK_END);
        const int64_t size = ftello(file);
        fseeko(file, here, SEEK_SET);
        return size;
    }
    if (fseeko(file, offset, whence & ~AVSEEK_FORCE) != 0) return -1;
    return ftello(file);
}

}  // namespace bench
