#pragma once
// A fuzz input for the engine: a medium followed by the faults its source is
// to show. The faults are read from the end, so a medium given whole keeps
// its head and still opens; the engine fuzzer and the suite's replay of its
// findings read an input the same way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/fault_source.h"

struct FaultedInput {
    std::vector<uint8_t> media;
    SourceFaults faults;
};

// The last byte's bits choose the faults; the bytes before it, four per
// chosen fault and taken from the end, give their values.
FaultedInput SplitFaultedInput(const uint8_t* data, size_t size);
