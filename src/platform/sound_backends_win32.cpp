// Windows: DirectSound's default device.
#include "platform/sound_backends.h"

namespace platform {

const SoundBackend kSoundBackends[] = {
    {"directsound", &DirectSoundDeviceCreate, nullptr, &DirectSoundPrepare},
};
const size_t kSoundBackendCount = sizeof(kSoundBackends) / sizeof(kSoundBackends[0]);

}  // namespace platform
