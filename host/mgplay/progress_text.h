#pragma once
// The player's words for where playback stands.
#include <string>

#include "session.h"

// "00:12 / 00:20  playing"
std::string ProgressLine(const Status& status);
// "clip.mp4 - 00:12 / 00:20 - playing - volume 80"
std::string WindowTitle(const std::string& file, const Status& status);
