#pragma once
// Why a path cannot be read as a media file, told before the library is
// asked, which can only say that the open failed.
#include <string>

// "no such file", "is a directory", "not a regular file" (a named pipe, a
// device), "cannot be read (Permission denied)", or empty when the file
// opens for reading.
std::string FileProblem(const std::string& path);
