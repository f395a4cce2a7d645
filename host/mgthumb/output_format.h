#pragma once
// What an output's name asks for.
#include <string>

#include "thumb_jobs.h"

// The format an output's name asks for: .bmp or .png in any case, else none.
bool FormatOfName(const std::string& name, ThumbFormat* format);

// For a name that asks for a picture format mgthumb does not write (out.jpg,
// out.webp, by the still-picture formats FFmpeg knows), its extension with
// the dot; empty for any other name.
std::string UnwritableExtension(const std::string& name);
