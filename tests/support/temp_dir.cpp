/*
 * Makes the directory with mkdtemp; removal is best effort.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mgtest-XXXXXX").string();
    // mkdtemp fills in the X's in place.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps failures from throwing here.
    std::filesystem::remove_all(m_path, ignored);
}
