#pragma once
// Drives engines and thumbnails through the shared library the way a host
// does and records what they report. Every wait is bounded.
#include <functional>
#include <string>
#include <vector>

#include "support/fault_source.h"
#include "support/recording_callback.h"
#include "torvane_media_graph.h"

// The results OnOpened may carry.
bool IsOpenResult(int result);

// What a thumbnail export gave: its result and, on success, a copy of the
// image.
struct Thumbnail {
    int result = 1;
    std::vector<uint8_t> bytes;
};
Thumbnail ThumbnailOfSource(IMediaSource& source);
Thumbnail ThumbnailOfFile(const std::string& path);
// A result the exports document for a source that exists, and on success a
// 160 x 120 24-bit BMP file image.
void ExpectDocumentedThumbnail(const Thumbnail& thumbnail);

// Prints the name of a case as it starts, so that a crash in a grid names
// the cases that were running.
void NoteCase(const std::string& name);

// Runs work on a thread of its own and waits up to seconds for it. A hang
// cannot be undone, so the process ends at once with a message naming it.
void RunBounded(const std::string& what, int seconds, const std::function<void()>& work);

// What one engine made of one source.
struct EngineRun {
    bool opened = false;
    int openResult = 0;
    double duration = 0.0;  // as stated once opened
    int frames = 0;
    int badPictures = 0;
    std::string firstBad;
};

// Checks that an engine came back from a source: OnOpened with a documented
// result, pictures that keep to the rules (and came, when it opened), and
// the source released exactly once and never used after that.
void ExpectEngineCameBack(const EngineRun& run, const FaultSource& source);

// Calls work(0) to work(count - 1), at most width of them at a time.
void RunInParallel(size_t count, size_t width, const std::function<void(size_t)>& work);

// Gives source to a new engine and, once it has opened, lets it hand out a
// few pictures, seeks to 1 s, waits for a few more and releases the engine.
EngineRun PlaySourceBriefly(IMediaSource& source);

// Entries of /proc/self/task: the threads of this process.
int ThreadCount();
// Resident set size of this process, in KiB.
long ResidentKiB();
