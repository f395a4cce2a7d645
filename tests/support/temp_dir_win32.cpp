#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("mgtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt));
        if (CreateDirectoryA(candidate.string().c_str(), nullptr)) {
            // With forward slashes only, as File() joins names, so that a
            // path's last separator is the one before the name.
            m_path = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
