// Process attach. FFmpeg registers its formats and codecs by itself, and
// nothing in the library draws with GDI+, so no GDI+ start-up either: its own
// rules forbid one inside the loader's notification, and started elsewhere it
// would only leave a thread of its own in the host's process. Every reason is
// answered with TRUE, so loading never fails on the library's account.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
