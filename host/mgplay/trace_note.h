#pragma once
// What the player found out about the machine in a library's or driver's
// own words, for someone chasing a problem: written to standard error only
// when a trace is asked for with TORVANE_MEDIAGRAPH_TRACE, the library's own
// switch, so the viewer's messages stay in plain words.
#include <string>

void TraceNote(const std::string& detail);
