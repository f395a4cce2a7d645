#include "source/real_file_source.h"

#include "platform/file.h"
#include "source/file_utils.h"

RealFileSource::~RealFileSource() { Close(); }

int RealFileSource::Open(const char* path, int length) {
    if (!path || length <= 2) return -3;
    m_fileSize = GetFileSize64(path);
    m_pFile = platform::OpenFileForReading(path);
    FileNameFromPath(path, m_fileName);

    // The buffer of the wide name ends in a terminator, so at most
    // capacity - 1 characters convert; longer names are cut there.
    m_wideFileName = WideNameFromUtf8(m_fileName, kWideNameCapacity - 1);

    return m_pFile ? 0 : -2;
}

void RealFileSource::Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

int RealFileSource::Read(void* buffer, int size) {
    if (!m_pFile || !buffer || size <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(size), m_pFile));
}

int64_t RealFileSource::Seek(int64_t offset, int whence) {
    if (!m_pFile) return 0;
    return platform::SeekFile64(m_pFile, offset, whence);
}

int RealFileSource::GetName(wchar_t** name) {
    if (name) *name = m_wideFileName.data();
    return static_cast<int>(m_fileName.size());
}
