// Every test medium cut short and with bytes flipped: the thumbnail exports
// and the engine must give a documented result, never crash or hang, and
// leave nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "reliability/damaged_media.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/temp_dir.h"

namespace {

constexpr int kShards = 8;
// Engines mostly wait for their own pacing, so many fit on few cores.
constexpr size_t kEnginesAtOnce = 8;

class DamagedFiles : public testing::TestWithParam<int> {
protected:
    std::vector<DamagedMedium> ShardVariants() {
        std::vector<DamagedMedium> variants;
        for (const std::string& name : MediaShard(GetParam(), kShards))
            for (DamagedMedium& variant : DamagedVariants(name, ReadMedium(name))) variants.push_back(std::move(variant));
        return variants;
    }
};

// The same bytes make the same thumbnail, whether they come from memory or
// from a file; the caller's source is never released.
TEST_P(DamagedFiles, ThumbnailsGiveADocumentedResult) {
    TempDir dir;
    const std::string path = dir.File("damaged");
    for (const DamagedMedium& variant : ShardVariants()) {
        SCOPED_TRACE(variant.name);
        NoteCase(variant.name);
        MemorySource memory(variant.bytes);
        FaultSource source(memory, {});
        const Thumbnail fromMemory = ThumbnailOfSource(source);
        ExpectDocumentedThumbnail(fromMemory);
        EXPECT_EQ(source.releases(), 0);

        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(variant.bytes.data()), variant.bytes.size());
        const Thumbnail fromFile = ThumbnailOfFile(path);
        EXPECT_EQ(fromFile.result, fromMemory.result);
        EXPECT_TRUE(fromFile.bytes == fromMemory.bytes) << "thumbnails differ";
    }
}

TEST_P(DamagedFiles, EnginesOpenOrRefuseAndRelease) {
    const std::vector<DamagedMedium> variants = ShardVariants();
    RunInParallel(variants.size(), kEnginesAtOnce, [&](size_t i) {
        SCOPED_TRACE(variants[i].name);
        NoteCase(variants[i].name);
        MemorySource memory(variants[i].bytes);
        FaultSource source(memory, {});
        ExpectEngineCameBack(PlaySourceBriefly(source), source);
    });
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedFiles, testing::Range(0, kShards));

}  // namespace
