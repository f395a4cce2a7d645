#include "reliability/fault_grid.h"

#include <initializer_list>
#include <utility>

#include "reliability/test_media_set.h"

namespace {

// Long enough that a read is seen blocked, short enough for the grid.
constexpr int kBlockMs = 300;

// One case for each value: clean faults that set changes, named name and
// the value.
template <typename Value, typename Set>
void AddEach(std::vector<NamedFaults>& grid, const std::string& name, std::initializer_list<Value> values, Set set) {
    for (const Value value : values) {
        SourceFaults faults;
        set(faults, value);
        grid.push_back({name + std::to_string(value), faults});
    }
}

}  // namespace

std::vector<NamedFaults> FaultsFor(int64_t size) {
    std::vector<NamedFaults> grid;
    // The probe's first read, its edge, and points through the body.
    AddEach<int64_t>(grid, "read error at ", {0, 1, 65536, size / 2, size - 1},
                     [](SourceFaults& f, int64_t at) { f.failReadAt = at; });
    AddEach<int64_t>(grid, "early end at ", {65536, size / 2}, [](SourceFaults& f, int64_t at) {
        f.failReadAt = at;
        f.readFailure = 0;
    });
    AddEach<int>(grid, "reads of at most ", {1, 13, 4095}, [](SourceFaults& f, int max) { f.maxRead = max; });
    SourceFaults seeks;
    seeks.failSeeks = true;
    grid.push_back({"every seek fails", seeks});
    AddEach<int64_t>(grid, "size reported as ", {-1, 0, size / 2, size * 2},
                     [](SourceFaults& f, int64_t reported) { f.reportedSize = reported; });
    AddEach<int64_t>(grid, "read blocks at ", {0, size / 2}, [](SourceFaults& f, int64_t at) {
        f.blockAt = at;
        f.blockMs = kBlockMs;
    });
    return grid;
}

// Where a fault that passes comes: the probe's first read, past the probe
// (the header, or the stream table of a small medium), and the middle.
std::vector<NamedFaults> PassingFaultsFor(int64_t size) {
    std::vector<NamedFaults> grid;
    for (const auto& [failure, what] : {std::pair{-11, "try again"}, std::pair{-1, "read error"}})
        AddEach<int64_t>(grid, std::string(what) + " once at ", {0, 65536, size / 2},
                         [failure = failure](SourceFaults& f, int64_t at) {
                             f.failReadAt = at;
                             f.readFailure = failure;
                             f.failTimes = 1;
                         });
    AddEach<int>(grid, "reads of ", {1, 188}, [](SourceFaults& f, int max) { f.maxRead = max; });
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
