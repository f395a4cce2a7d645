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

// A medium changed on purpose, under a name that tells how.
struct DamagedMedium {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every damaged variant of one medium: cut at 10, 50 and 90 % of its length,
// and copies with a few random bytes flipped. The flips come from a fixed
// seed made from the name, so every run makes the same variants.
std::vector<DamagedMedium> DamagedVariants(const std::string& name, const std::vector<uint8_t>& bytes);
