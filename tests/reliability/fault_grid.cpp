#include "reliability/fault_grid.h"

#include <utility>

#include "reliability/test_media_set.h"

namespace {

// Long enough that a read is seen blocked, short enough for the grid.
constexpr int kBlockMs = 300;

}  // namespace

std::vector<NamedFaults> FaultsFor(int64_t size) {
    std::vector<NamedFaults> grid;
    // The probe's first read, its edge, and points through the body.
    for (int64_t at : {int64_t{0}, int64_t{1}, int64_t{65536}, size / 2, size - 1}) {
        SourceFaults faults;
        faults.failReadAt = at;
        grid.push_back({"read error at " + std::to_string(at), faults});
    }
    for (int64_t at : {int64_t{65536}, size / 2}) {
        SourceFaults faults;
        faults.failReadAt = at;
        faults.readFailure = 0;
        grid.push_back({"early end at " + std::to_string(at), faults});
    }
    for (int max : {1, 13, 4095}) {
        SourceFaults faults;
        faults.maxRead = max;
        grid.push_back({"reads of at most " + std::to_string(max), faults});
    }
    SourceFaults seeks;
    seeks.failSeeks = true;
    grid.push_back({"every seek fails", seeks});
    for (int64_t reported : {int64_t{-1}, int64_t{0}, size / 2, size * 2}) {
        SourceFaults faults;
        faults.reportedSize = reported;
        grid.push_back({"size reported as " + std::to_string(reported), faults});
    }
    for (int64_t at : {int64_t{0}, size / 2}) {
        SourceFaults faults;
        faults.blockAt = at;
        faults.blockMs = kBlockMs;
        grid.push_back({"read blocks at " + std::to_string(at), faults});
    }
    return grid;
}

// Where a fault that passes comes: the probe's first read, past the probe
// (the header, or the stream table of a small medium), and the middle.
std::vector<NamedFaults> PassingFaultsFor(int64_t size) {
    std::vector<NamedFaults> grid;
    for (const auto& [failure, what] : {std::pair{-11, "try again"}, std::pair{-1, "read error"}})
        for (int64_t at : {int64_t{0}, int64_t{65536}, size / 2}) {
            SourceFaults faults;
            faults.failReadAt = at;
            faults.readFailure = failure;
            faults.failTimes = 1;
            grid.push_back({std::string(what) + " once at " + std::to_string(at), faults});
        }
    for (int max : {1, 188}) {
        SourceFaults faults;
        faults.maxRead = max;
        grid.push_back({"reads of " + std::to_string(max), faults});
    }
    return grid;
}

std::vector<GridCase> ShardCases(int shard, int shards, std::vector<NamedFaults> (*faultsFor)(int64_t)) {
    std::vector<GridCase> cases;
    for (const std::string& medium : MediaShard(shard, shards)) {
        const std::vector<uint8_t> bytes = ReadMedium(medium);
        for (const NamedFaults& fault : faultsFor(static_cast<int64_t>(bytes.size())))
            cases.push_back({medium + ", " + fault.name, bytes, fault.faults});
    }
    return cases;
}
