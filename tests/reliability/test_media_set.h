#pragma once
// The generated test media, as the reliability tests walk them.
#include <cstdint>
#include <string>
#include <vector>

// Names of every generated medium, sorted, so that a shard always gets the
// same ones.
std::vector<std::string> AllMediaNames();
// The names that fall to shard index of count.
std::vector<std::string> MediaShard(int index, int count);
std::vector<uint8_t> ReadMedium(const std::string& name);
