#pragma once
#include <cstdint>
#include <string>

// The size in bytes of the file at path; 0 for a null path or no such file.
int64_t GetFileSize64(const char* path);

// The part of path after its last backslash (or, when it has none, its last
// forward slash). Sets name and returns its length when that part is not
// empty; otherwise returns 0 and leaves name as it was.
int FileNameFromPath(const char* path, std::string& name);
