// Linux: a PulseAudio server when its socket takes the connection (also one
// that does not answer: it is a lost device then, not a reason to try SDL),
// else SDL2's output. An SDL driver asked for by name (SDL_AUDIODRIVER)
// passes PulseAudio by.
#include "platform/sound_backends.h"

namespace platform {

const SoundBackend kSoundBackends[] = {
    {"pulse", &PulseSoundCreate, "SDL_AUDIODRIVER", nullptr},
    {"sdl", &SdlSoundCreate, nullptr, nullptr},
};
const size_t kSoundBackendCount = sizeof(kSoundBackends) / sizeof(kSoundBackends[0]);

}  // namespace platform
