// Inputs that once crashed or hung the library, as the damaged-file
// generator or a fuzzer found them, through the thumbnail export and an
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability/damaged_media.h"
#include "reliability/fuzz_inputs.h"
#include "reliability/library_host.h"
#include "reliability/test_media_set.h"
#include "support/fault_source.h"
#include "support/faulted_input.h"
#include "support/file_bytes.h"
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

// The inputs ./mg fuzz --long kept: fuzz/regressions/TARGET/NAME.
struct KeptInput {
    std::string target;
    std::string path;
    std::string Name() const {
        std::string name = target + "_" + std::filesystem::path(path).filename().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
    // An engine target's input ends with its source's faults.
    FaultedInput Input() const {
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        if (target == "fuzz_engine") return SplitFaultedInput(bytes.data(), bytes.size());
        return {bytes, {}};
    }
};

void PrintTo(const KeptInput& input, std::ostream* os) { *os << input.path; }

std::vector<KeptInput> KeptInputs() {
    std::vector<KeptInput> kept;
    const std::filesystem::path root(MG_FUZZ_REGRESSIONS_DIR);
    std::error_code error;
    for (const auto& target : std::filesystem::directory_iterator(root, error)) {
        if (!target.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(target.path()))
            if (file.is_regular_file()) kept.push_back({target.path().filename().string(), file.path().string()});
    }
    std::sort(kept.begin(), kept.end(), [](const KeptInput& a, const KeptInput& b) { return a.path < b.path; });
    return kept;
}

class Kept : public testing::TestWithParam<KeptInput> {};

TEST_P(Kept, ThumbnailGivesADocumentedResult) {
    MemorySource memory(GetParam().Input().media);
    ExpectDocumentedThumbnail(ThumbnailOfSource(memory));
}

TEST_P(Kept, EngineOpensOrRefusesAndReleases) {
    FaultedInput input = GetParam().Input();
    MemorySource memory(std::move(input.media));
    FaultSource source(memory, input.faults);
    ExpectEngineCameBack(PlaySourceBriefly(source), source);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Kept, testing::ValuesIn(KeptInputs()),
                         [](const auto& info) { return info.param.Name(); });
// Nothing is kept until a long fuzz run finds something.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Kept);

}  // namespace
