// Set-up shared by every fuzz target, run once before the first input.
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // FFmpeg's complaints about broken input cost more time than the input.
    av_log_set_level(AV_LOG_QUIET);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return 0;
}
