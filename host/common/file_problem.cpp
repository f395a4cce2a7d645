#include "file_problem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string FileProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() == std::filesystem::file_type::directory) return "is a directory";
    // A named pipe would hold up the read below until a writer came; the
    // library plays regular files only.
    if (status.type() != std::filesystem::file_type::regular) return "not a regular file";
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) return std::string("cannot be read (") + std::strerror(errno) + ")";
    std::fclose(probe);
    return {};
}
