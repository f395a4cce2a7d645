// Process attach. FFmpeg has registered its formats and codecs by itself
// since 4.0, and this platform has no GDI+ to start, so there is nothing to
// do; the hook stays so that load-time work has its one place.
__attribute__((constructor)) static void OnProcessAttach() {}
