#pragma once
// The timing loop that the thumbnail programs share, ours and the floor.
//   PROGRAM REPEATS FILE...
// For each file: one untimed warm-up call, then REPEATS timed calls; prints
// "FILE<TAB>RESULT<TAB>seconds seconds ..." per file.

namespace bench {

using ThumbnailFn = int (*)(const char* path);
int RunThumbnailTimings(int argc, char** argv, ThumbnailFn thumbnail);

}  // namespace bench
