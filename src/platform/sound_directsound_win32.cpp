// The sound device over DirectSound itself. Each object holds one reference
// to the DirectSound object it stands for and passes every call through, so
// results are DirectSound's own codes (which the layer's constants mirror).
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/sound_device.h"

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
    explicit DsDevice(IDirectSound* sound) : m_pSound(sound) {}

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
};

// The buffer and its notify view share one count, as in DirectSound.
class DsBuffer final : public SoundBuffer, public SoundNotify {
public:
    DsBuffer(DsDevice* device, IDirectSoundBuffer* buffer) : m_pDevice(device), m_pBuffer(buffer) {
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
    int32_t GetCurrentPosition(uint32_t* play) override {
        DWORD position = 0;
        const HRESULT r = m_pBuffer->GetCurrentPosition(&position, nullptr);
        if (play) *play = position;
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
    std::atomic<uint32_t> m_refs{1};
    DsDevice* m_pDevice;
    IDirectSoundBuffer* m_pBuffer;
    IDirectSoundNotify* m_pNotify = nullptr;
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
    auto* wrapper = new (std::nothrow) DsBuffer(this, created);
    if (!wrapper) {
        created->Release();
        return DSERR_OUTOFMEMORY;
    }
    *buffer = wrapper;
    return DS_OK;
}

}  // namespace

int32_t SoundCreate(SoundDevice** device) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    IDirectSound* sound = nullptr;
    const HRESULT r = DirectSoundCreate(nullptr, &sound, nullptr);
    if (FAILED(r) || !sound) return FAILED(r) ? r : DSERR_NODRIVER;
    auto* wrapper = new (std::nothrow) DsDevice(sound);
    if (!wrapper) {
        sound->Release();
        return DSERR_OUTOFMEMORY;
    }
    *device = wrapper;
    return DS_OK;
}

}  // namespace platform
