#pragma once
// Stands in for OutputDebugStringA. The debugger output here is standard
// error: each call is one write(2) of the text, so lines from several
// threads never interleave.

namespace platform {

void WriteDebugOutput(const char* text);

}  // namespace platform
