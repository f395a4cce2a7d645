// Every test medium cut short and with bytes flipped: the thumbnail exports
// and the engine must give a documented result, never crash or hang, and
// leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "reliability/engine_host.h"
#include "reliability/library.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/temp_dir.h"

namespace {

constexpr int kShards = 8;
constexpr int kThumbnailTimeoutS = 60;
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
        uint8_t* data = nullptr;
        int size = 0;
        int fromMemory = 1;
        RunBounded("GatherPreviewBmpData on " + variant.name, kThumbnailTimeoutS,
                   [&] { fromMemory = Library().GatherPreviewBmpData(&source, &data, &size); });
        EXPECT_TRUE(IsThumbnailResult(fromMemory)) << fromMemory;
        EXPECT_EQ(source.releases(), 0);
        std::vector<uint8_t> thumbnail;
        if (fromMemory == 0) {
            EXPECT_EQ(ThumbnailFault(data, size), "");
            thumbnail.assign(data, data + size);
        }

        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(variant.bytes.data()), variant.bytes.size());
        int fromFile = 1;
        RunBounded("GetPreviewDataWithFile on " + variant.name, kThumbnailTimeoutS,
                   [&] { fromFile = Library().GetPreviewDataWithFile(path.c_str(), &data, &size); });
        EXPECT_EQ(fromFile, fromMemory);
        if (fromFile == 0 && fromMemory == 0) {
            EXPECT_TRUE(std::equal(thumbnail.begin(), thumbnail.end(), data)) << "thumbnails differ";
        }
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
