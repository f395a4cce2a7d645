// Which backend plays: the one place that chooses, the same on every
// platform. MG_SOUND names one to use alone (tests, benchmarks).
#include <cstdlib>
#include <cstring>

#include "platform/sound_backends.h"

namespace platform {

namespace {

bool Set(const char* name) {
    const char* value = name ? std::getenv(name) : nullptr;
    return value && *value;
}

}  // namespace

// Only the backend SoundCreate tries first is prepared.
void PrepareSound() {
    const char* chosen = Set("MG_SOUND") ? std::getenv("MG_SOUND") : nullptr;
    for (size_t i = 0; i < kSoundBackendCount; ++i) {
        const SoundBackend& backend = kSoundBackends[i];
        if (chosen ? std::strcmp(backend.name, chosen) != 0 : Set(backend.passedBy)) continue;
        if (backend.prepare) backend.prepare();
        return;
    }
}

int32_t SoundCreate(SoundDevice** device, TimeSource& time) {
    if (!device) return kSoundInvalidParam;
    *device = nullptr;
    if (Set("MG_SOUND")) {
        const char* chosen = std::getenv("MG_SOUND");
        if (std::strcmp(chosen, "silent") == 0) return SilentSoundCreate(device, time);
        for (size_t i = 0; i < kSoundBackendCount; ++i)
            if (std::strcmp(kSoundBackends[i].name, chosen) == 0) return kSoundBackends[i].create(device);
        return kSoundNoDriver;
    }
    for (size_t i = 0; i < kSoundBackendCount; ++i) {
        if (Set(kSoundBackends[i].passedBy)) continue;
        if (kSoundBackends[i].create(device) == kSoundOk) return kSoundOk;
    }
    return SilentSoundCreate(device, time);
}

}  // namespace platform
