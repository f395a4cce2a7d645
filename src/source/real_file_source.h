#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/media_source.h"

// IMediaSource over a disk file named by an 8-bit (UTF-8) path.
class RealFileSource : public IMediaSource {
public:
    RealFileSource() = default;
    ~RealFileSource() override;
    RealFileSource(const RealFileSource&) = delete;
    RealFileSource& operator=(const RealFileSource&) = delete;

    // 0 when the file opened; -3 for a null path or a length of 2 or less;
    // -2 when it could not be opened. Size and names are taken either way.
    int Open(const char* path, int length) override;
    void Close() override;
    int64_t GetSize() override { return m_fileSize; }
    int Read(void* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    void Release() override { delete this; }
    // Points *name at the wide file name (valid for the object's life) and
    // returns the 8-bit name's length in bytes.
    int GetName(wchar_t** name) override;

private:
    static constexpr size_t kWideNameCapacity = 256;

    FILE* m_pFile = nullptr;
    int64_t m_fileSize = 0;
    std::string m_fileName;
    std::wstring m_wideFileName;
};
