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

// The backend MG_SOUND names, or null for the usual order.
const char* Chosen() { return Set("MG_SOUND") ? std::getenv("MG_SOUND") : nullptr; }

// Whether SoundCreate tries backend: the one chosen, or else each one that
// no variable set passes by.
bool Tried(const SoundBackend& backend, const char* chosen) {
    return chosen ? std::strcmp(backend.name, chosen) == 0 : !Set(backend.passedBy);
}

}  // namespace

// Only the backend SoundCreate tries first is prepared.
void PrepareSound() {
    const char* chosen = Chosen();
    for (size_t i = 0; i < kSoundBackendCount; ++i) {
        const SoundBackend& backend = kSoundBackends[i];
        if (!Tried(backend, chosen)) continue;
        if (backend.prepare) backend.prepare();
        return;
    }
}

int32_t SoundCreate(SoundDevice** device, TimeSource& time) {
    if (!device) return kSoundInvalidParam;
    *device = nullptr;
    const char* chosen = Chosen();
    if (chosen && std::strcmp(chosen, "silent") == 0) return SilentSoundCreate(device, time);
    for (size_t i = 0; i < kSoundBackendCount; ++i) {
        if (!Tried(kSoundBackends[i], chosen)) continue;
        const int32_t result = kSoundBackends[i].create(device);
        // The backend chosen alone answers for itself.
        if (chosen || result == kSoundOk) return result;
    }
    return chosen ? kSoundNoDriver : SilentSoundCreate(device, time);
}

}  // namespace platform
