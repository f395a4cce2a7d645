#pragma once
// Stands in for OutputDebugStringA: hands text to the platform's debugger
// output, which a developer can watch and a user never sees. It never fails
// visibly: whatever becomes of the text, the caller goes on as before.

namespace platform {

void WriteDebugOutput(const char* text);

}  // namespace platform
