/*
 * Tries a real open, since a driver may start without having a usable device, and falls back
 * through the environment variable SDL reads when audio starts.
 */
#include "sound_probe.h"

#include <SDL.h>

#include <cstdlib>

#include "quiet_stderr.h"

namespace {

bool SoundDeviceOpens() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device != 0) SDL_CloseAudioDevice(device);
    // Lets a later audio start choose its driver afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device != 0;
}

}  // namespace

bool FindSoundDeviceOrPlaySilently() {
    if (SoundDeviceOpens()) return true;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return false;
}
