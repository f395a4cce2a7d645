#pragma once
#include <cstdint>
#include <string>

// The size in bytes of the file at path; 0 for a null path or no such file.
int64_t GetFileSize64(const char* path);

// The part of path after its last backslash (or, when it has none, its last
// forward slash). Sets name and returns its length when that part is not
// empty; otherwise returns 0 and leaves name as it was.
int FileNameFromPath(const char* path, std::string& name);

// name, read as UTF-8, in the platform's wide characters (UTF-32, or UTF-16
// where wchar_t has 16 bits), at most limit of them and never half a
// surrogate pair. A byte that does not begin a valid UTF-8 sequence becomes
// the wide character of the same value, so every byte shows.
std::wstring WideNameFromUtf8(const std::string& name, size_t limit);
