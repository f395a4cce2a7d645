#pragma once
// The ways a real source fails, at a grid of byte positions, and the cases
// they make with the test media.
#include <cstdint>
#include <string>
#include <vector>

#include "support/fault_source.h"

struct NamedFaults {
    std::string name;
    SourceFaults faults;
};

// Faults that may end or fail the input: read errors and early ends, short
// reads, failing seeks, a wrong size, reads that block.
std::vector<NamedFaults> FaultsFor(int64_t size);
// Faults that must change nothing: one "try again" or one read error, and
// short reads.
std::vector<NamedFaults> PassingFaultsFor(int64_t size);

struct GridCase {
    std::string name;
    std::vector<uint8_t> bytes;
    SourceFaults faults;
};

// Each medium of shard (of shards) under each of the faults for its size.
std::vector<GridCase> ShardCases(int shard, int shards, std::vector<NamedFaults> (*faultsFor)(int64_t));
