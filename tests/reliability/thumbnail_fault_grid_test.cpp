// Every test medium through a source that fails in each of the ways a real
// one can (reliability/fault_grid.h): the thumbnail gives one of its
// documented codes and leaves the source to its owner.
#include <gtest/gtest.h>

#include "reliability/fault_grid.h"
#include "reliability/library_host.h"
#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

// Each read error that lasts is waited out for 2 s, one thumbnail after
// another (the exports do not overlap), so the media are spread thin: the
// shards mostly sleep.
constexpr int kShards = 48;

class ThumbnailFaultGrid : public testing::TestWithParam<int> {};

TEST_P(ThumbnailFaultGrid, ThumbnailsGiveADocumentedResult) {
    for (const GridCase& grid : ShardCases(GetParam(), kShards, FaultsFor)) {
        SCOPED_TRACE(grid.name);
        NoteCase(grid.name);
        MemorySource memory(grid.bytes);
        FaultSource source(memory, grid.faults);
        ExpectDocumentedThumbnail(ThumbnailOfSource(source));
        EXPECT_EQ(source.releases(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ThumbnailFaultGrid, testing::Range(0, kShards));

}  // namespace
