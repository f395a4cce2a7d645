#pragma once
// The backends behind SoundCreate, one file each. Each returns kSoundOk
// with a device, or fails with no object (device is always written).
#include "platform/sound_device.h"

namespace platform {

int32_t PulseSoundCreate(SoundDevice** device);  // sound_pulse.cpp
int32_t SdlSoundCreate(SoundDevice** device);    // sound_sdl.cpp
// SilentSoundCreate (sound_silent.cpp) is public: sound_device.h.

}  // namespace platform
