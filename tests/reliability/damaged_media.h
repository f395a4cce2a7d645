#pragma once
// Test media damaged on purpose: cut short and with bytes flipped.
#include <cstdint>
#include <string>
#include <vector>

// A medium changed on purpose, under a name that tells how.
struct DamagedMedium {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every damaged variant of one medium: cut at 10, 50 and 90 % of its length,
// and copies with a few random bytes flipped. The flips come from a fixed
// seed made from the name, so every run makes the same variants.
std::vector<DamagedMedium> DamagedVariants(const std::string& name, const std::vector<uint8_t>& bytes);
