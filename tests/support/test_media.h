#pragma once
#include <string>

// Full path of a generated test medium, by file name.
inline std::string MediaPath(const std::string& name) { return std::string(MG_TEST_MEDIA_DIR) + "/" + name; }
