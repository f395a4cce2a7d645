#pragma once
// Playback without a window: a progress line on the terminal, rewritten in
// place, or one plain line a second when the output is not a terminal; keys
// typed on the terminal control it.
#include "session.h"

// Returns once playback ended or failed, the viewer skipped or quit, or a
// signal interrupted it (Interrupted).
Session::Outcome RunHeadless(Session& session);
