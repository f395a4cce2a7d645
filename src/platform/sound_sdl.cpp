// The sound device over SDL2's audio output. SDL picks the system's driver
// (SDL_AUDIODRIVER chooses one by name). SDL's audio thread pulls from the
// looping buffer in Mix, which only reads atomics, copies and signals events.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/sound_backends.h"
#include "platform/sound_loop_buffer.h"

namespace platform {

namespace {

// SDL's subsystem count and device table are not safe to change from two
// threads at once; opening and closing are rare, so one lock serves all.
std::mutex g_sdlMutex;

// Runs work under g_sdlMutex on a thread of SDL's own. SDL keeps per-thread
// state (its error text) that it frees only for its own threads, so calls
// made on the engine's threads would leak it when those threads end.
// Creating the thread reads SDL's hint list, which the work of another
// engine may be changing, so the lock is held from before the thread is
// created until it has been waited for; the work runs inside that hold.
template <typename Work>
void OnSdlThread(Work work) {
    auto run = [](void* arg) -> int {
        (*static_cast<Work*>(arg))();
        return 0;
    };
    std::lock_guard<std::mutex> hold(g_sdlMutex);
    SDL_Thread* thread = SDL_CreateThread(run, "mg-sound", &work);
    if (thread)
        SDL_WaitThread(thread, nullptr);
    else
        run(&work);
}

// SDL's period: a power of two of frames, at most an eighth of the buffer,
// so a notification is never late by more than that, and at most 50 ms, so
// closing never waits long for SDL's thread. Shorter periods leave the
// system's sound server too little buffered to ride out a busy moment.
uint16_t PeriodFrames(uint32_t bufferBytes, uint32_t blockAlign, uint32_t rate) {
    uint32_t frames = 1;
    while (frames < 4096 && frames * 2 * blockAlign <= bufferBytes / 8 && frames * 2 <= rate / 20) frames *= 2;
    return static_cast<uint16_t>(frames);
}

int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SdlSoundDevice final : public SoundDeviceBase {
public:
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;

private:
    ~SdlSoundDevice() override {
        OnSdlThread([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
    }
};

class SdlSoundBuffer final : public LoopBuffer {
public:
    SdlSoundBuffer(SdlSoundDevice* device, const SoundPcmFormat& format, uint32_t size)
        : LoopBuffer(device, format, size) {}

private:
    bool OpenOutput() override {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(m_format.nSamplesPerSec);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(m_format.nChannels);
        want.samples = PeriodFrames(m_size, m_format.nBlockAlign, m_format.nSamplesPerSec);
        want.callback = &SdlSoundBuffer::Mix;
        want.userdata = this;
        SDL_AudioSpec got{};
        // Mix may run as soon as the device opens.
        m_taken = 0;
        OnSdlThread([&] {
            m_deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
            if (m_deviceId != 0) SDL_PauseAudioDevice(m_deviceId, 0);
        });
        m_periodBytes = static_cast<int64_t>(got.samples) * m_format.nBlockAlign;
        return m_deviceId != 0;
    }

    void CloseOutput() override {
        if (m_deviceId != 0) OnSdlThread([this] { SDL_CloseAudioDevice(m_deviceId); });
        m_deviceId = 0;
    }

    // SDL keeps calling Mix with nowhere to send it once the device is gone;
    // that shows only in the device's status.
    bool OutputGone() override { return m_deviceId == 0 || SDL_GetAudioDeviceStatus(m_deviceId) == SDL_AUDIO_STOPPED; }

    // Waits out a Mix already running.
    void WaitOutTake() override {
        if (m_deviceId == 0) return;
        SDL_LockAudioDevice(m_deviceId);
        SDL_UnlockAudioDevice(m_deviceId);
    }

    // SDL tells nothing of what its driver holds; the estimate is the
    // period it obtained, twice: the period Mix has just filled is heard
    // after the one the driver is playing (a double buffer, which is what
    // SDL's drivers keep; its PulseAudio driver asks the server for one
    // period of buffering on top of its own). Between two Mix calls the
    // play cursor moves on with the clock, by at most one period.
    int64_t PlayLagBytes() override {
        const int64_t sinceMix = NowMicros() - m_lastMix.load();
        const int64_t moved = sinceMix * m_format.nAvgBytesPerSec / 1000000;
        const int64_t lag = 2 * m_periodBytes - std::clamp<int64_t>(moved, 0, m_periodBytes);
        return std::min(lag, m_taken.load());
    }

    static void SDLCALL Mix(void* self, Uint8* stream, int len) {
        auto* buffer = static_cast<SdlSoundBuffer*>(self);
        buffer->Take(stream, static_cast<uint32_t>(len));
        buffer->m_taken += len;
        buffer->m_lastMix = NowMicros();
    }

    SDL_AudioDeviceID m_deviceId = 0;
    int64_t m_periodBytes = 0;
    // Bytes taken since the output opened, silence while stopped included
    // (the lag is never more), and when Mix last ran.
    std::atomic<int64_t> m_taken{0};
    std::atomic<int64_t> m_lastMix{0};
};

int32_t SdlSoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    return CreateLoopBuffer<SdlSoundBuffer>(this, desc, buffer);
}

// Opening and closing a device at once tells whether there is one to open.
bool OutputDeviceOpens() {
    SDL_AudioSpec probe{};
    probe.freq = 44100;
    probe.format = AUDIO_S16LSB;
    probe.channels = 2;
    probe.samples = 512;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &probe, nullptr, 0);
    if (id == 0) return false;
    SDL_CloseAudioDevice(id);
    return true;
}

// alsa-lib's messages (SDL probes ALSA when no sound server answers, and it
// complains of every card it cannot find) go to the trace, not to standard
// error, which is the host's.
void AlsaMessage(const char* file, int line, const char* function, int, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char message[768];
    std::snprintf(message, sizeof message, "ALSA lib %s:%d:(%s) %s\n", file, line, function, text);
    WriteDebugOutput(message);
}

// alsa-lib is loaded as SDL loads it, so both use the one instance; it stays
// loaded, since SDL may call it until the process ends. Without it there is
// nothing to quiet.
void QuietAlsa() {
    static const bool quiet = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        return setHandler && setHandler(&AlsaMessage) == 0;
    }();
    (void)quiet;
}

}  // namespace

int32_t SdlSoundCreate(SoundDevice** device) {
    QuietAlsa();
    bool opened = false;
    OnSdlThread([&] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        opened = OutputDeviceOpens();
        if (!opened) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    if (!opened) return kSoundNoDriver;
    *device = new (std::nothrow) SdlSoundDevice;
    if (*device) return kSoundOk;
    OnSdlThread([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
    return kSoundOutOfMemory;
}

}  // namespace platform
