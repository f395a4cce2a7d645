/*
 * Hands text to the Windows debugger output and drops null.
 */
#include <windows.h>

#include "platform/debug_output.h"

namespace platform {

void WriteDebugOutput(const char* text) {
    if (text) OutputDebugStringA(text);
}

}  // namespace platform
