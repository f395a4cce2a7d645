/*
 * Builds seven variants of a medium, three cuts and then four copies with flipped bytes, or just
 * the cuts when it is empty. One generator, seeded from the name, serves all copies in turn, so
 * changing the draws for one copy changes those after it.
 */
#include "reliability/damaged_media.h"

#include <algorithm>
#include <random>

namespace {

constexpr int kCutPercents[] = {10, 50, 90};
constexpr int kFlippedCopies = 4;
// Most containers keep what matters most in their first bytes, so half of
// the flips land there.
constexpr size_t kHeadBytes = 4096;

uint32_t NameSeed(const std::string& name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

}  // namespace

std::vector<DamagedMedium> DamagedVariants(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::vector<DamagedMedium> variants;
    for (int percent : kCutPercents) {
        // Multiplied before dividing, which rounds down: 15 bytes cut at 50% keep 7.
        const size_t keep = bytes.size() * percent / 100;
        variants.push_back({name + " cut at " + std::to_string(percent) + "%",
                            std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep)});
    }
    // Without this, the modulo below would divide by zero.
    if (bytes.empty()) return variants;
    std::mt19937 random(NameSeed(name));
    for (int copy = 0; copy < kFlippedCopies; ++copy) {
        DamagedMedium variant{name + " flips #" + std::to_string(copy) + " at", bytes};
        const int flips = 1 << copy;  // 1 to 8 bytes
        for (int i = 0; i < flips; ++i) {
            const size_t range = (i % 2 == 0) ? std::min(bytes.size(), kHeadBytes) : bytes.size();
            const size_t at = random() % range;
            // The mask is 1 to 255, never 0, so each flip changes its byte.
            variant.bytes[at] ^= static_cast<uint8_t>(1 + random() % 255);
            variant.name += " " + std::to_string(at);
        }
        variants.push_back(std::move(variant));
    }
    return variants;
}
