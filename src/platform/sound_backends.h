#pragma once
// The backends behind SoundCreate, one file each. Each returns kSoundOk
// with a device, or fails with no object (device is always written).
#include <cstddef>

#include "platform/sound_device.h"

namespace platform {

using SoundBackendCreate = int32_t (*)(SoundDevice**);
using SoundBackendPrepare = void (*)();

struct SoundBackend {
    const char* name;  // as MG_SOUND names it
    SoundBackendCreate create;
    // An environment variable that, set, passes this backend by (null: none).
    const char* passedBy;
    // Makes ahead what its first create would wait for (null: nothing).
    SoundBackendPrepare prepare;
};

// The platform's device backends in the order SoundCreate tries them
// (sound_backends.cpp, sound_backends_win32.cpp); the silent output, which
// needs no device, follows them everywhere.
extern const SoundBackend kSoundBackends[];
extern const size_t kSoundBackendCount;

int32_t PulseSoundCreate(SoundDevice** device);         // sound_pulse.cpp
int32_t SdlSoundCreate(SoundDevice** device);           // sound_sdl.cpp
int32_t DirectSoundDeviceCreate(SoundDevice** device);  // sound_directsound_win32.cpp
void DirectSoundPrepare();
// SilentSoundCreate (sound_silent.cpp) is public: sound_device.h.

}  // namespace platform
