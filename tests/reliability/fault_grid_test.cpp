// Every test medium through a source that fails in each of the ways a real
// one can, at a grid of byte positions: the thumbnail gives one of its
// documented codes, the engine reports OnOpened (and plays, when it opened),
// Release always returns and the source is released exactly once. Faults
// that pass (one failed read, one "try again", short reads) change nothing
// at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shared_library.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

// Each read error that lasts is waited out for 2 s, one thumbnail after
// another, so the media are spread thin.
constexpr int kShards = 12;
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

struct GridCase {
    std::string name;
    std::vector<uint8_t> bytes;
    SourceFaults faults;
};

std::vector<GridCase> ShardCases(int shard, std::vector<NamedFaults> (*faultsFor)(int64_t) = FaultsFor) {
    std::vector<GridCase> cases;
    for (const std::string& medium : MediaShard(shard, kShards)) {
        const std::vector<uint8_t> bytes = ReadMedium(medium);
        for (const NamedFaults& fault : faultsFor(static_cast<int64_t>(bytes.size())))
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

// The same thumbnail, the same open result and the same stated duration as
// from the medium's clean bytes.
TEST_P(FaultGrid, PassingFaultsChangeNothing) {
    const std::vector<GridCase> cases = ShardCases(GetParam(), PassingFaultsFor);
    for (const GridCase& grid : cases) {
        SCOPED_TRACE(grid.name);
        NoteCase(grid.name);
        MemorySource clean(grid.bytes);
        const Thumbnail expected = ThumbnailOfSource(clean);
        MemorySource memory(grid.bytes);
        FaultSource source(memory, grid.faults);
        const Thumbnail seen = ThumbnailOfSource(source);
        EXPECT_EQ(seen.result, expected.result);
        EXPECT_TRUE(seen.bytes == expected.bytes) << "the thumbnail differs";
    }
    RunInParallel(cases.size(), kEnginesAtOnce, [&](size_t i) {
        SCOPED_TRACE(cases[i].name);
        NoteCase(cases[i].name);
        MemorySource clean(cases[i].bytes);
        FaultSource cleanSource(clean, SourceFaults{});
        const EngineRun expected = PlaySourceBriefly(cleanSource);
        MemorySource memory(cases[i].bytes);
        FaultSource source(memory, cases[i].faults);
        const EngineRun seen = PlaySourceBriefly(source);
        ExpectEngineCameBack(seen, source);
        EXPECT_EQ(seen.openResult, expected.openResult);
        EXPECT_EQ(seen.duration, expected.duration);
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
