// Process attach and detach. FFmpeg registers its formats and codecs by
// itself, and nothing in the library draws with GDI+, so there is no GDI+
// start-up either (its own rules forbid one inside the loader's
// notification, and started elsewhere it would only leave a thread of its
// own in the host's process). What is left is to keep FFmpeg's messages in
// the trace while the library is loaded. Every reason is answered with TRUE,
// so loading never fails on the library's account.
#include <windows.h>

#include "ffmpeg_log.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ForwardFfmpegMessages();
    if (reason == DLL_PROCESS_DETACH) RestoreFfmpegMessages();
    return TRUE;
}
