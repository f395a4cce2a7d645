// The hosts' one table of words for the library's result codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "media_results.h"
#include "result_words.h"

namespace {

TEST(HostResultWords, EveryNamedCodeHasWordsOfItsOwn) {
    const struct {
        ResultOf call;
        std::set<int> codes;
    } calls[] = {
        {ResultOf::OpenFile, {kOpenFileNoPath, kOpenFileNoMemory, kOpenFileCannotOpen}},
        {ResultOf::Opened, {kOpenedEngineFailure, kOpenedNotMedia, kOpenedNoStreams, kOpenedNothingToPlay}},
        {ResultOf::Preview, {kPreviewOk, kPreviewNoInput, kPreviewNotMedia, kPreviewNoStreams, kPreviewNoVideo,
                             kPreviewNoPicture, kPreviewComposeFailed}},
    };
    for (const auto& call : calls) {
        std::set<std::string> words;
        for (int code : call.codes) {
            const std::string said = ResultWords(call.call, code);
            EXPECT_EQ(said.find("code"), std::string::npos) << code << ": " << said;
            words.insert(said);
        }
        // Out of memory is the one cause two codes of a call may share.
        EXPECT_GE(words.size(), call.codes.size() - 1);
    }
    // The same failure reads the same in the player and the thumbnailer.
    EXPECT_EQ(ResultWords(ResultOf::Opened, kOpenedNotMedia), ResultWords(ResultOf::Preview, kPreviewNotMedia));
    EXPECT_EQ(ResultWords(ResultOf::Opened, kOpenedNoStreams), ResultWords(ResultOf::Preview, kPreviewNoStreams));
}

TEST(HostResultWords, AnUnknownCodeIsShownAsANumber) {
    EXPECT_EQ(ResultWords(ResultOf::Preview, -42), "unexpected failure (code -42)");
    EXPECT_EQ(ResultWords(ResultOf::Opened, 0), "unexpected failure (code 0)");
}

}  // namespace
