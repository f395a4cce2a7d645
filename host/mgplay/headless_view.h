#pragma once
// Playback without a window: a progress line on the terminal, rewritten in
// place, or one plain line a second when the output is not a terminal.
#include "session.h"

// Returns once playback ended, failed or was interrupted (Ctrl-C).
Session::Outcome RunHeadless(Session& session);
