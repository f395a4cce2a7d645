#pragma once

// Writes "HH:MM:SS:mmm " and the formatted message (cut at 2000 characters)
// to the debugger output as one piece. Callers put the line end in format.
void TraceDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
