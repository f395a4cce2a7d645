/*
 * Writes one prefixed line to standard error, unless the variable is unset, empty or exactly "0",
 * or detail is empty.
 */
#include "trace_note.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void TraceNote(const std::string& detail) {
    const char* value = std::getenv("TORVANE_MEDIAGRAPH_TRACE");
    if (!value || value[0] == '\0' || std::strcmp(value, "0") == 0 || detail.empty()) return;
    std::fprintf(stderr, "mgplay: %s\n", detail.c_str());
}
