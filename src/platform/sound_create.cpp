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

// In the order tried. MG_SOUND names one to use alone (tests, benchmarks);
// an SDL driver asked for by name (SDL_AUDIODRIVER) passes PulseAudio by.
constexpr Backend kBackends[] = {
    {"pulse", &PulseSoundCreate},
    {"sdl", &SdlSoundCreate},
    {"silent", &SilentSoundCreate},
};

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int32_t SoundCreate(SoundDevice** device) {
    if (!device) return kSoundInvalidParam;
    *device = nullptr;
    if (Set("MG_SOUND")) {
        const char* chosen = std::getenv("MG_SOUND");
        for (const Backend& b : kBackends)
            if (std::strcmp(b.name, chosen) == 0) return b.create(device);
        return kSoundNoDriver;
    }
    const bool sdlAskedFor = Set("SDL_AUDIODRIVER");
    int32_t result = kSoundNoDriver;
    for (const Backend& b : kBackends) {
        if (sdlAskedFor && b.create == &PulseSoundCreate) continue;
        result = b.create(device);
        if (result == kSoundOk) break;
    }
    return result;
}

}  // namespace platform
