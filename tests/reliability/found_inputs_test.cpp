// Inputs that once crashed or hung the library, each rebuilt from the
// generated media the way the damaged-file generator or the fuzzer found it,
// and run through the thumbnail export and an engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reliability/damaged_media.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

struct FoundInput {
    const char* test;     // names the case in ctest
    const char* medium;   // the generated medium it comes from
    const char* variant;  // the damaged variant's name
};

class FoundInputs : public testing::TestWithParam<FoundInput> {
protected:
    std::vector<uint8_t> Input() {
        for (DamagedMedium& variant : DamagedVariants(GetParam().medium, ReadMedium(GetParam().medium)))
            if (variant.name == GetParam().variant) return std::move(variant.bytes);
        ADD_FAILURE() << "no variant named " << GetParam().variant;
        return {};
    }
};

TEST_P(FoundInputs, ThumbnailGivesADocumentedResult) {
    MemorySource memory(Input());
    ExpectDocumentedThumbnail(ThumbnailOfSource(memory));
}

TEST_P(FoundInputs, EngineOpensOrRefusesAndReleases) {
    MemorySource memory(Input());
    FaultSource source(memory, {});
    ExpectEngineCameBack(PlaySourceBriefly(source), source);
}

// A Theora stream whose decoder does not open: closing the media flushed the
// codec context that never opened (VideoDecoder::Flush).
INSTANTIATE_TEST_SUITE_P(Inputs, FoundInputs,
                         testing::Values(FoundInput{"TheoraDecoderThatFailsToOpen", "rel_theora_opus.ogg",
                                                    "rel_theora_opus.ogg flips #0 at 2232"}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
