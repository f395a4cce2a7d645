/*
 * Finds the words for a result code by searching one constant table for the pair of call and code.
 * A pair without a row still gets a sentence, which carries the number.
 */
#include "result_words.h"

#include "media_results.h"

namespace {

struct Words {
    ResultOf call;
    int code;
    const char* words;
};

// The call is part of the key because the same outcome may be worded differently for each call.
// Only Preview has a row for success, so a successful open looked up here would get the fallback.
constexpr Words kWords[] = {
    {ResultOf::OpenFile, kOpenFileNoPath, "no file given"},
    {ResultOf::OpenFile, kOpenFileNoMemory, "out of memory"},
    {ResultOf::OpenFile, kOpenFileCannotOpen, "the file cannot be opened"},
    {ResultOf::Opened, kOpenedEngineFailure, "out of memory"},
    {ResultOf::Opened, kOpenedNotMedia, "not a media file"},
    {ResultOf::Opened, kOpenedNoStreams, "no streams"},
    {ResultOf::Opened, kOpenedNothingToPlay, "nothing to play (a single picture)"},
    {ResultOf::Preview, kPreviewOk, "thumbnail made"},
    // The hosts always pass a path, so only the library's buffer is missing.
    {ResultOf::Preview, kPreviewNoInput, "out of memory"},
    {ResultOf::Preview, kPreviewNotMedia, "not a media file"},
    {ResultOf::Preview, kPreviewNoStreams, "no streams"},
    {ResultOf::Preview, kPreviewNoVideo, "no video stream"},
    {ResultOf::Preview, kPreviewNoPicture, "the file ends before its first picture"},
    {ResultOf::Preview, kPreviewComposeFailed, "the picture could not be converted"},
};

}  // namespace

std::string ResultWords(ResultOf call, int code) {
    for (const Words& entry : kWords) {
        if (entry.call == call && entry.code == code) return entry.words;
    }
    // A code of 7 without a row gives "unexpected failure (code 7)".
    return "unexpected failure (code " + std::to_string(code) + ")";
}
