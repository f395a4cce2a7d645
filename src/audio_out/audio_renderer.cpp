#include "audio_out/audio_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace {

constexpr uint32_t kBufferFlags = platform::kSoundCapsCtrlVolume | platform::kSoundCapsCtrlPositionNotify |
                                  platform::kSoundCapsGlobalFocus | platform::kSoundCapsGetCurrentPosition2;
constexpr int64_t kVolumeFloor = -5000;  // the host's volume 0
constexpr int64_t kVolumeStep = 50;      // hundredths of a dB per host step

// The host-facing record, field by field into the sound layer's own.
platform::SoundPcmFormat SoundFormatOf(const WAVEFORMATEX& f) {
    return {f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample, f.cbSize};
}

template <typename T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Whether tick a has reached tick b, across the tick's wrap.
bool Reached(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

}  // namespace

AudioRenderer::AudioRenderer(AudioRendererOwner* owner) : m_pOwner(owner) {}

AudioRenderer::~AudioRenderer() { Shutdown(); }

int32_t AudioRenderer::QuarterBytes(const WAVEFORMATEX* format) {
    constexpr int32_t kUnstated = 8192;
    constexpr int64_t kLargest = 1 << 24;
    if (!format || format->nSamplesPerSec == 0 || format->nBlockAlign == 0) return kUnstated;
    const int64_t frames = std::max<int64_t>(int64_t{format->nSamplesPerSec} * kQuarterMs / 1000, 1);
    const int64_t floorFrames = (kSmallestQuarterBytes + format->nBlockAlign - 1) / format->nBlockAlign;
    return static_cast<int32_t>(std::min(std::max(frames, floorFrames) * format->nBlockAlign, kLargest));
}

int AudioRenderer::Start(const WAVEFORMATEX* format) {
    Shutdown();
    ScopedLock hold(&m_volumeLock);
    m_bStop = 0;
    if (platform::SoundCreate(&m_pDirectSound) != platform::kSoundOk || !m_pDirectSound) return -1;
    if (m_pDirectSound->SetCooperativeLevel(nullptr, platform::kSoundCooperativePriority) < 0) return -2;
    m_format = format ? SoundFormatOf(*format) : platform::SoundPcmFormat{};
    m_chunkSize = QuarterBytes(format);
    const platform::SoundBufferDesc desc{platform::kSoundBufferDescSize, kBufferFlags,
                                         static_cast<uint32_t>(kQuarters * m_chunkSize), 0,
                                         format ? &m_format : nullptr};
    // A device that is there but opens no output now (SDL's one-device
    // drivers while another engine of the process holds theirs, a sound
    // server that refuses the stream) gives way to the silent output: an
    // engine without a buffer would have no time and never end.
    if (m_pDirectSound->CreateSoundBuffer(&desc, &m_pBuffer) == platform::kSoundNoDriver) {
        ReleaseObject(m_pDirectSound);
        if (platform::SilentSoundCreate(&m_pDirectSound) != platform::kSoundOk) return -3;
        m_pDirectSound->CreateSoundBuffer(&desc, &m_pBuffer);
    }
    if (!m_pBuffer) return -3;
    m_pBuffer->QueryNotify(&m_pNotify);
    if (!m_pNotify) return -4;
    m_pBuffer->SetCurrentPosition(0);
    {
        ScopedLock stamps(&m_stampLock);
        m_stamps.Reset(kQuarters * m_chunkSize, m_format.nAvgBytesPerSec);
    }
    m_hStopEvent = platform::CreateAutoResetEvent();
    if (!m_hStopEvent) return -5;
    if (!m_feedThread.Start(&AudioRenderer::Static_FeedThread, this)) return -5;
    ScopedLock stamps(&m_stampLock);
    m_bPlaying = true;
    return 0;
}

void AudioRenderer::Shutdown() {
    {
        // From here on no other thread reaches the buffers through HeardTime.
        ScopedLock stamps(&m_stampLock);
        m_bPlaying = false;
    }
    m_bStop = 1;
    platform::SignalEvent(m_hStopEvent);
    // The stop event ends the thread's wait at once, so waiting for its end
    // is short, and nothing below is released while it may still use it.
    m_feedThread.Join(platform::kInfinite);
    platform::DestroyEvent(m_hStopEvent);
    m_hStopEvent = nullptr;
    {
        ScopedLock stamps(&m_stampLock);
        ReleaseObject(m_pSilent);
        m_stamps.Reset(0, 0);
    }
    ScopedLock hold(&m_volumeLock);
    ReleaseObject(m_pNotify);
    ReleaseObject(m_pBuffer);
    ReleaseObject(m_pDirectSound);
}

bool AudioRenderer::IsActive() { return m_pBuffer && m_feedThread.Held(); }

// v × 50 − 5000 in 64 bits, saturated to 32: a volume far outside 0..100
// gives an attenuation the buffer refuses instead of wrapping into range.
void AudioRenderer::SetVolume(int volume) {
    ScopedLock hold(&m_volumeLock);
    const int64_t attenuation = std::clamp<int64_t>(volume * kVolumeStep + kVolumeFloor, INT32_MIN, INT32_MAX);
    if (m_pBuffer) m_pBuffer->SetVolume(static_cast<int32_t>(attenuation));
}

// Reads back the host's scale: the inverse of SetVolume, limited to 0..100.
void AudioRenderer::GetVolume(int* volume) {
    ScopedLock hold(&m_volumeLock);
    if (!m_pBuffer || !volume) return;
    int32_t attenuation = *volume;
    m_pBuffer->GetVolume(&attenuation);
    *volume = static_cast<int>(std::clamp<int64_t>((attenuation - kVolumeFloor) / kVolumeStep, 0, 100));
}

std::optional<double> AudioRenderer::HeardTime() {
    ScopedLock hold(&m_stampLock);
    if (!m_bPlaying) return std::nullopt;
    platform::SoundBuffer* buffer = Playing();
    uint32_t play = 0;
    uint32_t write = 0;
    if (!buffer || buffer->GetCurrentPosition(&play, &write) != platform::kSoundOk) return std::nullopt;
    return m_stamps.HeardAt(play, write);
}

// The buffer the sound goes to: the device's, or the silent output while the
// device is lost. Called under m_stampLock, or on the feed thread, the only
// one that changes it.
platform::SoundBuffer* AudioRenderer::Playing() { return m_pSilent ? m_pSilent : m_pBuffer; }

uint32_t AudioRenderer::Static_FeedThread(void* arg) {
    auto* self = static_cast<AudioRenderer*>(arg);
    return self ? static_cast<uint32_t>(self->FeedThread()) : static_cast<uint32_t>(-1);
}

int AudioRenderer::FeedThread() {
    auto closeEvents = [&] {
        for (int q = 0; q < kQuarters; ++q) platform::DestroyEvent(m_events[q]);
        std::fill(std::begin(m_events), std::end(m_events), nullptr);
    };
    platform::SoundNotifyPosition positions[kQuarters];
    bool created = true;
    for (int q = 0; q < kQuarters; ++q) {
        m_events[q] = platform::CreateAutoResetEvent();
        created = created && m_events[q];
        positions[q] = {static_cast<uint32_t>(q * m_chunkSize), m_events[q]};
    }
    m_events[kQuarters] = m_hStopEvent;
    if (!created || m_pNotify->SetNotificationPositions(kQuarters, positions) < 0) {
        closeEvents();
        return -1;
    }
    // A device lost already (gone between its open and now) is restored
    // or replaced like one lost later: ending here would leave the engine
    // without sound and without time for ever.
    const int32_t played = m_pBuffer->Play(0, 0, platform::kSoundPlayLooping);
    if (played == platform::kSoundBufferLost) {
        RecoverLostDevice();
    } else if (played < 0) {
        closeEvents();
        return -2;
    }
    while (m_bStop == 0) {
        const uint32_t waitMs = m_pSilent ? kRestoreRetryMs : kWatchMs;
        const uint32_t r = platform::WaitForAnyEvent(m_events, kQuarters + 1, waitMs);
        if (r < kQuarters)
            FillQuarter(r);
        else if (r == platform::kWaitTimeout && !m_pSilent)
            WatchLostDevice();
        if (m_pSilent && Reached(platform::TickCountMs(), m_nextRestoreMs)) TryRestore();
    }
    Playing()->Stop();
    closeEvents();
    return 0;
}

// The output took the start of quarter r: refill the one two ahead of it.
void AudioRenderer::FillQuarter(uint32_t quarter) {
    int64_t notifiedAt = 0;
    {
        ScopedLock hold(&m_stampLock);
        notifiedAt = m_stamps.Notified(quarter * m_chunkSize);
    }
    const uint32_t offset = ((quarter + 2) % kQuarters) * m_chunkSize;
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t length1 = 0;
    uint32_t length2 = 0;
    if (!LockQuarter(offset, &region1, &length1, &region2, &length2)) return;
    const int64_t at = notifiedAt + 2 * m_chunkSize;
    if (region1 && length1 != 0) FillRegion(region1, length1, at);
    if (region2 && length2 != 0) FillRegion(region2, length2, at + length1);
    Playing()->Unlock(region1, length1, region2, length2);
}

// Locks the quarter at offset of the buffer that plays. A lost device is
// restored and played again; one whose restore fails gives way to the silent
// output, which is then locked instead. False when nothing could be locked.
bool AudioRenderer::LockQuarter(uint32_t offset, void** region1, uint32_t* length1, void** region2,
                                uint32_t* length2) {
    auto lock = [&] { return Playing()->Lock(offset, m_chunkSize, region1, length1, region2, length2, 0); };
    int32_t locked = lock();
    if (locked == platform::kSoundBufferLost && !m_pSilent) {
        RecoverLostDevice();
        locked = lock();
    }
    if (locked == platform::kSoundOk) return true;
    Playing()->Unlock(*region1, *length1, *region2, *length2);
    return false;
}

void AudioRenderer::FillRegion(void* region, uint32_t length, int64_t at) {
    uint64_t epoch = 0;
    {
        ScopedLock hold(&m_stampLock);
        epoch = m_timesEpoch;
    }
    AudioStamp stamp;
    m_pOwner->ReadTimedAudio(static_cast<uint8_t*>(region), static_cast<int>(length), &stamp);
    ScopedLock hold(&m_stampLock);
    m_stamps.Filled(at, length, epoch == m_timesEpoch ? stamp : AudioStamp{});
}

void AudioRenderer::DropTimes() {
    ScopedLock hold(&m_stampLock);
    m_stamps.Untime();
    ++m_timesEpoch;
}

// No notification for a while: a device that went away without a word (a
// sound server that ended) stops asking for sound. Play tells whether the
// buffer is lost; a lost one is restored or replaced by the silent output.
void AudioRenderer::WatchLostDevice() {
    if (m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundBufferLost) RecoverLostDevice();
}

// A restored buffer is stopped and is played again, or no notification
// would ever come; a device that cannot be restored, or is lost again at
// once (one that fails at its first period keeps reopening), gives way to
// the silent output.
void AudioRenderer::RecoverLostDevice() {
    if (m_pBuffer->Restore() == platform::kSoundOk &&
        m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundOk)
        return;
    PlayOnSilentOutput();
}

// The silent output takes the lost buffer's place from its write cursor on,
// with the same notifications, so the feed, and the time with it, go on.
bool AudioRenderer::PlayOnSilentOutput() {
    platform::SoundDevice* device = nullptr;
    platform::SoundBuffer* silent = nullptr;
    platform::SoundNotify* notify = nullptr;
    const platform::SoundBufferDesc desc{platform::kSoundBufferDescSize, kBufferFlags,
                                         static_cast<uint32_t>(kQuarters * m_chunkSize), 0, &m_format};
    if (platform::SilentSoundCreate(&device) != platform::kSoundOk) return false;
    device->CreateSoundBuffer(&desc, &silent);
    device->Release();
    if (silent) silent->QueryNotify(&notify);
    platform::SoundNotifyPosition positions[kQuarters];
    for (int q = 0; q < kQuarters; ++q) positions[q] = {static_cast<uint32_t>(q * m_chunkSize), m_events[q]};
    uint32_t write = 0;
    m_pBuffer->GetCurrentPosition(nullptr, &write);
    // Just past a notification offset, which was seen already.
    if (write % m_chunkSize == 0) write += m_format.nBlockAlign;
    const bool playing = notify && notify->SetNotificationPositions(kQuarters, positions) == platform::kSoundOk &&
                         silent->SetCurrentPosition(write) == platform::kSoundOk &&
                         silent->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundOk;
    ReleaseObject(notify);
    if (!playing) {
        ReleaseObject(silent);
        return false;
    }
    ScopedLock hold(&m_stampLock);
    m_pSilent = silent;
    m_nextRestoreMs = platform::TickCountMs() + kRestoreRetryMs;
    return true;
}

// The device back: it goes on from where the silent output is, with what
// the silent buffer holds.
void AudioRenderer::TryRestore() {
    m_nextRestoreMs = platform::TickCountMs() + kRestoreRetryMs;
    if (m_pBuffer->Restore() != platform::kSoundOk) return;
    m_pSilent->Stop();
    uint32_t write = 0;
    m_pSilent->GetCurrentPosition(nullptr, &write);
    const uint32_t size = kQuarters * m_chunkSize;
    void* from = nullptr;
    void* to = nullptr;
    uint32_t fromLength = 0;
    uint32_t toLength = 0;
    if (m_pSilent->Lock(0, size, &from, &fromLength, nullptr, nullptr, 0) == platform::kSoundOk) {
        if (m_pBuffer->Lock(0, size, &to, &toLength, nullptr, nullptr, 0) == platform::kSoundOk) {
            std::memcpy(to, from, std::min(fromLength, toLength));
            m_pBuffer->Unlock(to, toLength, nullptr, 0);
        }
        m_pSilent->Unlock(from, fromLength, nullptr, 0);
    }
    if (write % m_chunkSize == 0) write += m_format.nBlockAlign;
    m_pBuffer->SetCurrentPosition(write);
    if (m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) != platform::kSoundOk) {
        m_pSilent->Play(0, 0, platform::kSoundPlayLooping);
        return;
    }
    ScopedLock hold(&m_stampLock);
    ReleaseObject(m_pSilent);
}
