#pragma once
// The player's words for where playback stands.
#include <string>

#include "session.h"

// "00:12 / 00:20  playing", then "  muted", or "  volume N" when not 100:
// the terminal's progress line.
std::string ProgressLine(const Status& status);
// "00:12 / 00:20  paused  volume 80" (or "muted"): the on-screen display.
std::string OsdLine(const Status& status);
// "clip.mp4 - 00:12 / 00:20 - playing - volume 80"
std::string WindowTitle(const std::string& file, const Status& status);
