#pragma once
// One thumbnail, made in this process through the library's export.
#include <string>

#include "thumb_jobs.h"

struct Outcome {
    std::string failure;  // empty when the thumbnail was written
    bool noVideo = false; // the one failure that is no fault: not a video
};

// The export shares one buffer across the process: calls must not overlap.
Outcome MakeThumbnail(const ThumbJob& job);
