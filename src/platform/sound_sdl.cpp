// The sound device over SDL2's audio output. SDL picks the system's driver
// (SDL_AUDIODRIVER chooses one by name). SDL's audio thread pulls from the
// looping buffer in Mix, which only reads atomics, copies and signals events.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/sound_device.h"

namespace platform {

namespace {

constexpr int32_t kSoundInvalidCall = static_cast<int32_t>(0x88780032u);  // DSERR_INVALIDCALL
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;
constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr uint32_t kMaxNotifications = 64;
constexpr int32_t kGainBits = 24;
constexpr int32_t kUnityGain = 1 << kGainBits;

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

bool FormatAccepted(const SoundPcmFormat* f) {
    return f && f->wFormatTag == kSoundFormatPcm && f->wBitsPerSample == 16 && (f->nChannels == 1 || f->nChannels == 2) &&
           f->nSamplesPerSec >= kMinRate && f->nSamplesPerSec <= kMaxRate && f->nBlockAlign == f->nChannels * 2 &&
           f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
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

int32_t GainFor(int32_t volume) { return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * kUnityGain)); }

void CopyScaled(uint8_t* dst, const uint8_t* src, uint32_t bytes, int32_t gain) {
    if (gain == kUnityGain) {
        std::memcpy(dst, src, bytes);
        return;
    }
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        int16_t sample;
        std::memcpy(&sample, src + i, 2);
        const int64_t rounded = (int64_t{sample} * gain + (int64_t{1} << (kGainBits - 1))) >> kGainBits;
        const int16_t scaled = static_cast<int16_t>(rounded);
        std::memcpy(dst + i, &scaled, 2);
    }
}

class SdlSoundDevice final : public SoundDevice {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left == 0) {
            OnSdlThread([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
            delete this;
        }
        return left;
    }
    int32_t SetCooperativeLevel(void*, uint32_t) override { return kSoundOk; }
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;

private:
    std::atomic<uint32_t> m_refs{1};
};

class SdlSoundBuffer final : public SoundBuffer, public SoundNotify {
public:
    SdlSoundBuffer(SdlSoundDevice* device, const SoundPcmFormat& format, uint8_t* data, uint32_t size)
        : m_pDevice(device), m_format(format), m_pData(data), m_size(size) {
        m_pDevice->AddRef();
    }

    bool OpenOutput() {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(m_format.nSamplesPerSec);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(m_format.nChannels);
        want.samples = PeriodFrames(m_size, m_format.nBlockAlign, m_format.nSamplesPerSec);
        want.callback = &SdlSoundBuffer::Mix;
        want.userdata = this;
        OnSdlThread([&] {
            m_deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (m_deviceId != 0) SDL_PauseAudioDevice(m_deviceId, 0);
        });
        return m_deviceId != 0;
    }

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left == 0) {
            CloseOutput();
            m_pDevice->Release();
            delete[] m_pData;
            delete this;
        }
        return left;
    }

    int32_t QueryNotify(SoundNotify** notify) override {
        if (!notify) return kSoundInvalidParam;
        AddRef();
        *notify = this;
        return kSoundOk;
    }

    int32_t SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) override {
        if (count > kMaxNotifications || (count > 0 && !positions)) return kSoundInvalidParam;
        if (m_playing) return kSoundInvalidCall;
        for (uint32_t i = 0; i < count; ++i)
            if (positions[i].dwOffset >= m_size || !positions[i].hEventNotify) return kSoundInvalidParam;
        std::copy(positions, positions + count, m_notifications.begin());
        m_notificationCount = count;
        return kSoundOk;
    }

    int32_t SetCurrentPosition(uint32_t position) override {
        if (position >= m_size) return kSoundInvalidParam;
        m_cursor = position - position % m_format.nBlockAlign;
        return kSoundOk;
    }

    int32_t GetCurrentPosition(uint32_t* play) override {
        if (!play) return kSoundInvalidParam;
        *play = m_cursor;
        return kSoundOk;
    }

    int32_t Play(uint32_t, uint32_t, uint32_t flags) override {
        if (CheckLost()) return kSoundBufferLost;
        m_looping = (flags & kSoundPlayLooping) != 0;
        m_playing.store(true, std::memory_order_release);
        return kSoundOk;
    }

    int32_t Stop() override {
        m_playing = false;
        // Waits out a Mix already running, so after Stop no event is signalled
        // and the notification table may change.
        if (m_deviceId != 0) {
            SDL_LockAudioDevice(m_deviceId);
            SDL_UnlockAudioDevice(m_deviceId);
        }
        return kSoundOk;
    }

    int32_t Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                 uint32_t* length2, uint32_t flags) override {
        if (!region1 || !length1 || offset >= m_size || bytes == 0 || bytes > m_size || flags != 0)
            return kSoundInvalidParam;
        if (CheckLost()) return kSoundBufferLost;
        *region1 = m_pData + offset;
        *length1 = std::min(bytes, m_size - offset);
        const uint32_t wrapped = bytes - *length1;
        if (wrapped > 0 && (!region2 || !length2)) return kSoundInvalidParam;
        if (region2) *region2 = wrapped > 0 ? m_pData : nullptr;
        if (length2) *length2 = wrapped;
        return kSoundOk;
    }

    int32_t Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) override {
        if (!Inside(region1, length1) || !Inside(region2, length2)) return kSoundInvalidParam;
        m_published.fetch_add(1, std::memory_order_release);
        return kSoundOk;
    }

    int32_t Restore() override {
        if (!m_lost) return kSoundOk;
        CloseOutput();
        std::memset(m_pData, 0, m_size);
        if (!OpenOutput()) return kSoundBufferLost;
        m_lost = false;
        return kSoundOk;
    }

    int32_t SetVolume(int32_t volume) override {
        if (volume < kSoundVolumeMin || volume > kSoundVolumeMax) return kSoundInvalidParam;
        m_volume = volume;
        m_gain = GainFor(volume);
        return kSoundOk;
    }

    int32_t GetVolume(int32_t* volume) override {
        if (!volume) return kSoundInvalidParam;
        *volume = m_volume;
        return kSoundOk;
    }

private:
    ~SdlSoundBuffer() = default;

    void CloseOutput() {
        if (m_deviceId != 0) OnSdlThread([this] { SDL_CloseAudioDevice(m_deviceId); });
        m_deviceId = 0;
    }

    // SDL keeps calling Mix with nowhere to send it once the device is gone;
    // that shows only in the device's status. No device: a Restore failed.
    bool CheckLost() {
        if (!m_lost && (m_deviceId == 0 || SDL_GetAudioDeviceStatus(m_deviceId) == SDL_AUDIO_STOPPED)) {
            m_lost = true;
            Stop();
        }
        return m_lost;
    }

    bool Inside(const void* region, uint32_t length) const {
        if (!region) return length == 0;
        const auto* p = static_cast<const uint8_t*>(region);
        return p >= m_pData && p + length <= m_pData + m_size;
    }

    static void SDLCALL Mix(void* self, Uint8* stream, int len) { static_cast<SdlSoundBuffer*>(self)->Mix(stream, len); }

    void Mix(uint8_t* out, int len) {
        if (!m_playing.load(std::memory_order_acquire)) {
            std::memset(out, 0, len);
            return;
        }
        m_published.load(std::memory_order_acquire);
        const int32_t gain = m_gain;
        uint32_t cursor = m_cursor;
        uint32_t done = 0;
        const uint32_t total = static_cast<uint32_t>(len);
        while (done < total) {
            const uint32_t n = std::min(total - done, m_size - cursor);
            CopyScaled(out + done, m_pData + cursor, n, gain);
            SignalPassed(cursor, cursor + n);
            done += n;
            cursor += n;
            if (cursor < m_size) continue;
            cursor = 0;
            if (!m_looping) {
                m_playing = false;
                std::memset(out + done, 0, total - done);
                break;
            }
        }
        m_cursor = cursor;
    }

    // The cursor went from `from` to just before `to` (same lap).
    void SignalPassed(uint32_t from, uint32_t to) {
        for (uint32_t i = 0; i < m_notificationCount; ++i)
            if (m_notifications[i].dwOffset >= from && m_notifications[i].dwOffset < to)
                SignalEvent(m_notifications[i].hEventNotify);
    }

    std::atomic<uint32_t> m_refs{1};
    SdlSoundDevice* m_pDevice;
    const SoundPcmFormat m_format;
    uint8_t* const m_pData;
    const uint32_t m_size;
    SDL_AudioDeviceID m_deviceId = 0;
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_lost{false};
    std::atomic<uint32_t> m_cursor{0};
    std::atomic<uint32_t> m_published{0};
    std::atomic<int32_t> m_volume{0};
    std::atomic<int32_t> m_gain{kUnityGain};
    // Changed only while stopped; Stop waits out the Mix that reads them.
    std::array<SoundNotifyPosition, kMaxNotifications> m_notifications{};
    uint32_t m_notificationCount = 0;
};

int32_t SdlSoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    if (!buffer) return kSoundInvalidParam;
    *buffer = nullptr;
    if (!desc || desc->dwSize != kSoundBufferDescSize || !FormatAccepted(desc->lpwfxFormat)) return kSoundInvalidParam;
    const uint32_t size = desc->dwBufferBytes;
    if (size < kMinBufferBytes || size > kMaxBufferBytes || size % desc->lpwfxFormat->nBlockAlign != 0)
        return kSoundInvalidParam;
    auto* data = new (std::nothrow) uint8_t[size]();
    if (!data) return kSoundOutOfMemory;
    auto* created = new (std::nothrow) SdlSoundBuffer(this, *desc->lpwfxFormat, data, size);
    if (!created) {
        delete[] data;
        return kSoundOutOfMemory;
    }
    if (!created->OpenOutput()) {
        created->Release();
        return kSoundNoDriver;
    }
    *buffer = created;
    return kSoundOk;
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

}  // namespace

int32_t SoundCreate(SoundDevice** device) {
    if (!device) return kSoundInvalidParam;
    *device = nullptr;
    bool opened = false;
    OnSdlThread([&] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        opened = OutputDeviceOpens();
        if (!opened) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    if (!opened) return kSoundNoDriver;
    auto* created = new (std::nothrow) SdlSoundDevice;
    if (!created) {
        OnSdlThread([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
        return kSoundOutOfMemory;
    }
    *device = created;
    return kSoundOk;
}

}  // namespace platform
