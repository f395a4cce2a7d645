// Inputs that once crashed or hung the library, as the damaged-file
// generator or a fuzzer found them, through the thumbnail export and an
// engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reliability/damaged_media.h"
#include "reliability/fuzz_inputs.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

struct FoundInput {
    const char* test;  // names the case in ctest
    std::vector<uint8_t> (*bytes)();
};

// The damaged-file generator's variant of a generated medium, by its name.
template <const char* kMedium, const char* kVariant>
std::vector<uint8_t> Variant() {
    for (DamagedMedium& variant : DamagedVariants(kMedium, ReadMedium(kMedium)))
        if (variant.name == kVariant) return std::move(variant.bytes);
    ADD_FAILURE() << "no variant named " << kVariant;
    return {};
}

constexpr char kTheoraClip[] = "rel_theora_opus.ogg";
constexpr char kTheoraFlips[] = "rel_theora_opus.ogg flips #0 at 2232";

std::vector<uint8_t> FuzzTheora() { return kFuzzTheoraDecoderThatFailsToOpen; }

class FoundInputs : public testing::TestWithParam<FoundInput> {
protected:
    std::vector<uint8_t> Input() { return GetParam().bytes(); }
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

// Theora streams whose decoder does not open: closing the media flushed the
// codec context that never opened (VideoDecoder::Flush).
INSTANTIATE_TEST_SUITE_P(
    Inputs, FoundInputs,
    testing::Values(FoundInput{"DamagedTheoraDecoderThatFailsToOpen", Variant<kTheoraClip, kTheoraFlips>},
                    FoundInput{"FuzzedTheoraDecoderThatFailsToOpen", FuzzTheora}),
    [](const auto& info) { return std::string(info.param.test); });

}  // namespace
