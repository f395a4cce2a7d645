// Set-up shared by every fuzz target, run once before the first input.
#include <cstdlib>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // FFmpeg's complaints about broken input cost more time than the input.
    av_log_set_level(AV_LOG_QUIET);
    // Threaded decoding still, but with two threads, not one per core: a
    // decoder's threads are made at each open, which costs more than a
    // small input's decoding, and several targets share the machine.
    av_cpu_force_count(2);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return 0;
}
