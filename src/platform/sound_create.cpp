// Which backend plays: the one place that chooses.
#include <cstdlib>
#include <cstring>

#include "platform/sound_backends.h"

namespace platform {

namespace {

using Create = int32_t (*)(SoundDevice**);

struct Backend {
    const char* name;
    Create create;
};

// In the order tried. MG_SOUND names one to use alone (tests, benchmarks).
constexpr Backend kBackends[] = {
    {"pulse", &PulseSoundCreate},
    {"sdl", &SdlSoundCreate},
    {"silent", &SilentSoundCreate},
};

}  // namespace

int32_t SoundCreate(SoundDevice** device) {
    if (!device) return kSoundInvalidParam;
    *device = nullptr;
    const char* chosen = std::getenv("MG_SOUND");
    if (chosen && *chosen) {
        for (const Backend& b : kBackends)
            if (std::strcmp(b.name, chosen) == 0) return b.create(device);
        return kSoundNoDriver;
    }
    int32_t result = kSoundNoDriver;
    for (const Backend& b : kBackends) {
        result = b.create(device);
        if (result == kSoundOk) break;
    }
    return result;
}

}  // namespace platform
