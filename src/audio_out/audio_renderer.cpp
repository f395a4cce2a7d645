#include "audio_out/audio_renderer.h"

#include <algorithm>

namespace {

constexpr uint32_t kBufferFlags = platform::kSoundCapsCtrlVolume | platform::kSoundCapsCtrlPositionNotify |
                                  platform::kSoundCapsGlobalFocus | platform::kSoundCapsGetCurrentPosition2;
constexpr int kVolumeFloor = -5000;  // the host's volume 0
constexpr int kVolumeStep = 50;      // hundredths of a dB per host step

// The host-facing record, field by field into the sound layer's own.
platform::SoundPcmFormat SoundFormatOf(const WAVEFORMATEX& f) {
    return {f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample, f.cbSize};
}

template <typename T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

AudioRenderer::AudioRenderer(AudioRendererOwner* owner) : m_pOwner(owner) {}

AudioRenderer::~AudioRenderer() { Shutdown(); }

int AudioRenderer::Start(const WAVEFORMATEX* format) {
    Shutdown();
    ScopedLock hold(&m_volumeLock);
    m_bStop = 0;
    if (platform::SoundCreate(&m_pDirectSound) != platform::kSoundOk || !m_pDirectSound) return -1;
    if (m_pDirectSound->SetCooperativeLevel(nullptr, platform::kSoundCooperativePriority) < 0) return -2;
    platform::SoundPcmFormat soundFormat{};
    if (format) soundFormat = SoundFormatOf(*format);
    const platform::SoundBufferDesc desc{platform::kSoundBufferDescSize, kBufferFlags,
                                         static_cast<uint32_t>(kQuarters * m_chunkSize), 0,
                                         format ? &soundFormat : nullptr};
    m_pDirectSound->CreateSoundBuffer(&desc, &m_pBuffer);
    if (!m_pBuffer) return -3;
    m_pBuffer->QueryNotify(&m_pNotify);
    if (!m_pNotify) return -4;
    m_pBuffer->SetCurrentPosition(0);
    m_hStopEvent = platform::CreateAutoResetEvent();
    if (!m_hStopEvent) return -5;
    return m_feedThread.Start(&AudioRenderer::Static_FeedThread, this) ? 0 : -5;
}

void AudioRenderer::Shutdown() {
    m_bStop = 1;
    platform::SignalEvent(m_hStopEvent);
    // The stop event ends the thread's wait at once, so waiting for its end
    // is short, and nothing below is released while it may still use it.
    m_feedThread.Join(platform::kInfinite);
    platform::DestroyEvent(m_hStopEvent);
    m_hStopEvent = nullptr;
    ScopedLock hold(&m_volumeLock);
    ReleaseObject(m_pNotify);
    ReleaseObject(m_pBuffer);
    ReleaseObject(m_pDirectSound);
}

bool AudioRenderer::IsActive() { return m_pBuffer && m_feedThread.Held(); }

void AudioRenderer::SetVolume(int volume) {
    ScopedLock hold(&m_volumeLock);
    if (m_pBuffer) m_pBuffer->SetVolume(volume * kVolumeStep + kVolumeFloor);
}

// Reads back the host's scale: the inverse of SetVolume, limited to 0..100.
void AudioRenderer::GetVolume(int* volume) {
    ScopedLock hold(&m_volumeLock);
    if (!m_pBuffer || !volume) return;
    int32_t attenuation = *volume;
    m_pBuffer->GetVolume(&attenuation);
    *volume = std::clamp((attenuation - kVolumeFloor) / kVolumeStep, 0, 100);
}

uint32_t AudioRenderer::Static_FeedThread(void* arg) {
    auto* self = static_cast<AudioRenderer*>(arg);
    return self ? static_cast<uint32_t>(self->FeedThread()) : static_cast<uint32_t>(-1);
}

int AudioRenderer::FeedThread() {
    // The quarter events, then the stop event.
    platform::EventHandle events[kQuarters + 1] = {};
    auto closeEvents = [&] {
        for (platform::EventHandle& e : events) {
            if (e != m_hStopEvent) platform::DestroyEvent(e);
        }
    };
    platform::SoundNotifyPosition positions[kQuarters];
    bool created = true;
    for (int q = 0; q < kQuarters; ++q) {
        events[q] = platform::CreateAutoResetEvent();
        created = created && events[q];
        positions[q] = {static_cast<uint32_t>(q * m_chunkSize), events[q]};
    }
    events[kQuarters] = m_hStopEvent;
    if (!created || m_pNotify->SetNotificationPositions(kQuarters, positions) < 0) {
        closeEvents();
        return -1;
    }
    if (m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) < 0) {
        closeEvents();
        return -2;
    }
    while (m_bStop == 0) {
        const uint32_t r = platform::WaitForAnyEvent(events, kQuarters + 1, platform::kInfinite);
        if (r >= kQuarters) continue;
        FillQuarter(((r + 2) % kQuarters) * m_chunkSize);
    }
    m_pBuffer->Stop();
    closeEvents();
    return 0;
}

void AudioRenderer::FillQuarter(uint32_t offset) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t length1 = 0;
    uint32_t length2 = 0;
    auto lock = [&] {
        return m_pBuffer->Lock(offset, m_chunkSize, &region1, &length1, &region2, &length2, 0);
    };
    int32_t locked = lock();
    bool restored = false;
    if (locked == platform::kSoundBufferLost) {
        restored = m_pBuffer->Restore() == platform::kSoundOk;
        locked = lock();
    }
    if (region1 && length1 != 0) FillRegion(region1, length1);
    if (region2 && length2 != 0) FillRegion(region2, length2);
    m_pBuffer->Unlock(region1, length1, region2, length2);
    // A restored buffer is stopped; without this no notification would come
    // again and the thread would wait for ever.
    if (restored && locked == platform::kSoundOk) m_pBuffer->Play(0, 0, platform::kSoundPlayLooping);
}

void AudioRenderer::FillRegion(void* region, uint32_t length) {
    m_pOwner->ReadAudio(static_cast<uint8_t*>(region), static_cast<int>(length));
}
