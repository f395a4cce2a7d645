#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
