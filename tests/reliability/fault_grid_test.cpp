// Every test medium through a source that fails in each of the ways a real
// one can, at a grid of byte positions: the thumbnail gives one of its
// documented codes, the engine reports OnOpened (and plays, when it opened),
// Release always returns and the source is released exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shared_library.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

constexpr int kShards = 6;
// Engines mostly wait for their own pacing, so many fit on few cores.
constexpr size_t kEnginesAtOnce = 8;
constexpr int kBlockMs = 300;

struct NamedFaults {
    std::string name;
    SourceFaults faults;
};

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

struct GridCase {
    std::string name;
    std::vector<uint8_t> bytes;
    SourceFaults faults;
};

std::vector<GridCase> ShardCases(int shard) {
    std::vector<GridCase> cases;
    for (const std::string& medium : MediaShard(shard, kShards)) {
        const std::vector<uint8_t> bytes = ReadMedium(medium);
        for (const NamedFaults& fault : FaultsFor(static_cast<int64_t>(bytes.size())))
            cases.push_back({medium + ", " + fault.name, bytes, fault.faults});
    }
    return cases;
}

class FaultGrid : public testing::TestWithParam<int> {};

TEST_P(FaultGrid, ThumbnailsGiveADocumentedResult) {
    for (const GridCase& grid : ShardCases(GetParam())) {
        SCOPED_TRACE(grid.name);
        NoteCase(grid.name);
        MemorySource memory(grid.bytes);
        FaultSource source(memory, grid.faults);
        ExpectDocumentedThumbnail(ThumbnailOfSource(source));
        EXPECT_EQ(source.releases(), 0);
    }
}

TEST_P(FaultGrid, EnginesOpenOrRefuseAndRelease) {
    const std::vector<GridCase> cases = ShardCases(GetParam());
    RunInParallel(cases.size(), kEnginesAtOnce, [&](size_t i) {
        SCOPED_TRACE(cases[i].name);
        NoteCase(cases[i].name);
        MemorySource memory(cases[i].bytes);
        FaultSource source(memory, cases[i].faults);
        ExpectEngineCameBack(PlaySourceBriefly(source), source);
    });
}

INSTANTIATE_TEST_SUITE_P(Shards, FaultGrid, testing::Range(0, kShards));

// Release while the graph thread sits in a source's read, for less and for
// longer than the engine waits for a thread: Release returns, the source is
// released exactly once and nothing touches it or the engine afterwards.
class BlockedRead : public testing::TestWithParam<int> {};

TEST_P(BlockedRead, ReleaseWhileTheFirstReadBlocks) {
    MemorySource memory(ReadMedium("rel_h264_aac_160x120.mp4"));
    SourceFaults faults;
    faults.blockAt = 0;
    faults.blockMs = GetParam();
    FaultSource source(memory, faults);
    RecordingCallback callback;
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    graph->Init(&callback);
    ASSERT_GE(graph->OpenSource(&source, &callback), 1);
    ASSERT_TRUE(source.WaitUntilBlocked(20000));
    RunBounded("Release", 60, [graph] { graph->Release(); });
    EXPECT_LE(callback.Count(Ev::Opened), 1u);
    EXPECT_EQ(source.releases(), 1);
    EXPECT_EQ(source.usesAfterRelease(), 0);
}

INSTANTIATE_TEST_SUITE_P(BlockMs, BlockedRead, testing::Values(2000, 11000));

}  // namespace
