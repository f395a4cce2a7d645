// Every test medium through a source that fails in each of the ways a real
// one can, at a grid of byte positions (reliability/fault_grid.h): the
// engine reports OnOpened (and plays, when it opened), Release always
// returns and the source is released exactly once. Faults that pass (one
// failed read, one "try again", short reads) change nothing at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shared_library.h"
#include "reliability/fault_grid.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

constexpr int kShards = 12;
// Engines mostly wait for their own pacing, so many fit on few cores.
constexpr size_t kEnginesAtOnce = 8;

class FaultGrid : public testing::TestWithParam<int> {};

TEST_P(FaultGrid, EnginesOpenOrRefuseAndRelease) {
    const std::vector<GridCase> cases = ShardCases(GetParam(), kShards, FaultsFor);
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
    const std::vector<GridCase> cases = ShardCases(GetParam(), kShards, PassingFaultsFor);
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
