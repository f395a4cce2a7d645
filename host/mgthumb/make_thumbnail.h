#pragma once
// One thumbnail, made in this process: the library's own through its export,
// or a picture of another size through the library's thumbnail builder.
#include <string>

#include "thumb_jobs.h"

struct Outcome {
    std::string failure;  // empty when the thumbnail was written
    // No fault, only nothing to make a thumbnail of: no picture in it (no
    // video stream, no stream at all), or not media at all.
    bool skipped = false;
};

// The export shares one buffer across the process: calls must not overlap.
Outcome MakeThumbnail(const ThumbJob& job);
