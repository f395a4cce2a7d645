// The sound device over DirectSound itself. Each object holds one reference
// to the DirectSound object it stands for and passes every call through, so
// results are DirectSound's own codes (which the layer's constants mirror).
// The play cursor is the one figure of its own: DirectSound's, carried on
// between the steps it takes, less what the endpoint still holds past it
// (sound_endpoint_win32.h).
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "platform/clock.h"
#include "platform/sound_backends.h"
#include "platform/sound_endpoint_win32.h"

namespace platform {

namespace {

static_assert(sizeof(SoundPcmFormat) == sizeof(WAVEFORMATEX) && kSoundFormatPcm == WAVE_FORMAT_PCM);
static_assert(sizeof(SoundNotifyPosition) == sizeof(DSBPOSITIONNOTIFY) &&
              offsetof(SoundNotifyPosition, hEventNotify) == offsetof(DSBPOSITIONNOTIFY, hEventNotify));
static_assert(kSoundBufferDescSize == sizeof(DSBUFFERDESC));
static_assert(kSoundBufferLost == DSERR_BUFFERLOST && kSoundNoDriver == DSERR_NODRIVER &&
              kSoundInvalidParam == DSERR_INVALIDPARAM && kSoundPlayLooping == DSBPLAY_LOOPING &&
              kSoundCooperativePriority == DSSCL_PRIORITY && kSoundVolumeMin == DSBVOLUME_MIN &&
              kSoundVolumeMax == DSBVOLUME_MAX);

template <typename T>
void ReleaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

class DsDevice final : public SoundDevice {
public:
    DsDevice(IDirectSound* sound, const EndpointDelay& delay) : m_pSound(sound), m_delay(delay) {}

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left == 0) {
            ReleaseCom(m_pSound);
            delete this;
        }
        return left;
    }
    // DirectSound wants a window; a caller that has none gets the desktop's.
    int32_t SetCooperativeLevel(void* window, uint32_t level) override {
        HWND owner = window ? static_cast<HWND>(window) : GetDesktopWindow();
        return m_pSound->SetCooperativeLevel(owner, level);
    }
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;

private:
    ~DsDevice() = default;
    std::atomic<uint32_t> m_refs{1};
    IDirectSound* m_pSound;
    const EndpointDelay m_delay;
};

// A buffer's cursor delay in its own bytes.
struct CursorDelay {
    int64_t heldBytes = 0;
    uint64_t periodMicros = 0;
    int64_t bytesPerSecond = 0;
    int64_t blockBytes = 1;
    // Report the mix position as the write cursor (EndpointDelay).
    bool writeAtMix = false;
};

// The buffer and its notify view share one count, as in DirectSound.
class DsBuffer final : public SoundBuffer, public SoundNotify {
public:
    DsBuffer(DsDevice* device, IDirectSoundBuffer* buffer, uint32_t size, const CursorDelay& delay)
        : m_pDevice(device), m_pBuffer(buffer), m_size(size), m_delay(delay) {
        m_pDevice->AddRef();
    }

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left == 0) {
            ReleaseCom(m_pNotify);
            ReleaseCom(m_pBuffer);
            m_pDevice->Release();
            delete this;
        }
        return left;
    }

    int32_t QueryNotify(SoundNotify** notify) override {
        if (!notify) return DSERR_INVALIDPARAM;
        *notify = nullptr;
        if (!m_pNotify) {
            void* view = nullptr;
            const HRESULT r = m_pBuffer->QueryInterface(IID_IDirectSoundNotify, &view);
            if (FAILED(r) || !view) return FAILED(r) ? r : E_NOINTERFACE;
            m_pNotify = static_cast<IDirectSoundNotify*>(view);
        }
        AddRef();
        *notify = this;
        return DS_OK;
    }

    int32_t SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) override {
        return m_pNotify->SetNotificationPositions(count, reinterpret_cast<const DSBPOSITIONNOTIFY*>(positions));
    }
    int32_t SetCurrentPosition(uint32_t position) override { return m_pBuffer->SetCurrentPosition(position); }
    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        DWORD playAt = 0;
        DWORD writeAt = 0;
        HRESULT r;
        {
            std::lock_guard<std::mutex> hold(m_cursorLock);
            r = m_pBuffer->GetCurrentPosition(&playAt, &writeAt);
            if (SUCCEEDED(r)) {
                // Wine's write cursor jumps 10 ms ahead at Play: sound
                // written up to it while stopped would then be short of it.
                const DWORD mixedTo = playAt;
                playAt = HeardPosition(playAt, writeAt);
                if (m_delay.writeAtMix) writeAt = mixedTo;
            }
        }
        if (play) *play = playAt;
        if (write) *write = writeAt;
        return r;
    }
    int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
        return m_pBuffer->Play(reserved, priority, flags);
    }
    int32_t Stop() override { return m_pBuffer->Stop(); }
    int32_t Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                 uint32_t* length2, uint32_t flags) override {
        return m_pBuffer->Lock(offset, bytes, region1, reinterpret_cast<DWORD*>(length1), region2,
                               reinterpret_cast<DWORD*>(length2), flags);
    }
    int32_t Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) override {
        return m_pBuffer->Unlock(region1, length1, region2, length2);
    }
    int32_t Restore() override { return m_pBuffer->Restore(); }
    int32_t SetVolume(int32_t volume) override { return m_pBuffer->SetVolume(volume); }
    int32_t GetVolume(int32_t* volume) override {
        LONG value = 0;
        const HRESULT r = m_pBuffer->GetVolume(&value);
        if (volume && SUCCEEDED(r)) *volume = value;
        return r;
    }

private:
    ~DsBuffer() = default;

    // DirectSound's play cursor moved on by the time since it last moved (at
    // most a period, and never past the write cursor), less what the endpoint
    // holds. A stopped buffer holds nothing in the endpoint for the caller.
    // Under m_cursorLock.
    DWORD HeardPosition(DWORD playAt, DWORD writeAt) {
        DWORD status = 0;
        if (FAILED(m_pBuffer->GetStatus(&status)) || !(status & DSBSTATUS_PLAYING) || m_size == 0) {
            m_cursorSeen = false;
            return playAt;
        }
        const uint64_t now = MonotonicMicros();
        if (!m_cursorSeen || playAt != m_lastCursor) {
            m_lastCursor = playAt;
            m_cursorSeenAt = now;
            m_cursorSeen = true;
        }
        const int64_t size = m_size;
        const uint64_t still = std::min(now - m_cursorSeenAt, m_delay.periodMicros);
        const int64_t lead = (static_cast<int64_t>(writeAt) - static_cast<int64_t>(playAt) + size) % size;
        const int64_t ahead = std::min(static_cast<int64_t>(still) * m_delay.bytesPerSecond / 1000000, lead);
        int64_t at = static_cast<int64_t>(playAt) + ahead - m_delay.heldBytes;
        at -= at % m_delay.blockBytes;
        return static_cast<DWORD>(((at % size) + size) % size);
    }

    std::atomic<uint32_t> m_refs{1};
    DsDevice* m_pDevice;
    IDirectSoundBuffer* m_pBuffer;
    IDirectSoundNotify* m_pNotify = nullptr;
    const int64_t m_size;
    const CursorDelay m_delay;
    std::mutex m_cursorLock;  // guards the cursor last seen, read by more than one thread
    DWORD m_lastCursor = 0;
    uint64_t m_cursorSeenAt = 0;
    bool m_cursorSeen = false;
};

int32_t DsDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!desc || desc->dwSize != kSoundBufferDescSize || !desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    DSBUFFERDESC real{};
    real.dwSize = sizeof(real);
    real.dwFlags = desc->dwFlags;
    real.dwBufferBytes = desc->dwBufferBytes;
    WAVEFORMATEX format{};
    static_assert(sizeof(format) == sizeof(*desc->lpwfxFormat));
    std::memcpy(&format, desc->lpwfxFormat, sizeof(format));
    real.lpwfxFormat = &format;
    IDirectSoundBuffer* created = nullptr;
    const HRESULT r = m_pSound->CreateSoundBuffer(&real, &created, nullptr);
    if (FAILED(r) || !created) return FAILED(r) ? r : DSERR_GENERIC;
    CursorDelay delay;
    delay.bytesPerSecond = format.nAvgBytesPerSec;
    delay.blockBytes = std::max<int64_t>(format.nBlockAlign, 1);
    delay.heldBytes = static_cast<int64_t>(m_delay.heldSeconds * format.nAvgBytesPerSec);
    delay.heldBytes = std::min<int64_t>(delay.heldBytes - delay.heldBytes % delay.blockBytes, desc->dwBufferBytes);
    delay.periodMicros = static_cast<uint64_t>(m_delay.periodSeconds * 1e6);
    delay.writeAtMix = m_delay.cursorIsMixPosition;
    auto* wrapper = new (std::nothrow) DsBuffer(this, created, desc->dwBufferBytes, delay);
    if (!wrapper) {
        created->Release();
        return DSERR_OUTOFMEMORY;
    }
    *buffer = wrapper;
    return DS_OK;
}

// A DirectSound object made ahead of the first buffer (DirectSoundPrepare),
// until a DirectSoundDeviceCreate takes it.
struct Prepared {
    IDirectSound* sound = nullptr;
    EndpointDelay delay;
};
std::mutex g_preparedLock;  // guards g_prepared; held while one is made
Prepared g_prepared;

HRESULT MakeDirectSound(Prepared& made) {
    made.sound = nullptr;
    const HRESULT r = DirectSoundCreate(nullptr, &made.sound, nullptr);
    if (FAILED(r) || !made.sound) return FAILED(r) ? r : DSERR_NODRIVER;
    made.delay = QueryEndpointDelay();
    return DS_OK;
}

}  // namespace

// The first DirectSound object of a process loads and connects the whole
// audio stack (under Wine some hundred milliseconds, the desktop window's
// first call as much again): that is done here, ahead of the first open.
void DirectSoundPrepare() {
    std::lock_guard<std::mutex> hold(g_preparedLock);
    if (g_prepared.sound) return;
    GetDesktopWindow();
    Prepared made;
    if (SUCCEEDED(MakeDirectSound(made))) g_prepared = made;
}

int32_t DirectSoundDeviceCreate(SoundDevice** device) {
    *device = nullptr;
    Prepared made;
    {
        std::lock_guard<std::mutex> hold(g_preparedLock);
        std::swap(made, g_prepared);
    }
    if (!made.sound) {
        const HRESULT r = MakeDirectSound(made);
        if (FAILED(r)) return r;
    }
    auto* wrapper = new (std::nothrow) DsDevice(made.sound, made.delay);
    if (!wrapper) {
        made.sound->Release();
        return DSERR_OUTOFMEMORY;
    }
    *device = wrapper;
    return DS_OK;
}

}  // namespace platform
