#include "audio_out/audio_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/thread.h"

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

constexpr uint64_t kMicrosPerMs = 1000;

}  // namespace

AudioRenderer::AudioRenderer(AudioRendererOwner* owner, platform::TimeSource& time) : m_pOwner(owner), m_time(time) {}

AudioRenderer::~AudioRenderer() {
    Shutdown();
    platform::DestroyEvent(m_hWakeEvent);
}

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
    if (platform::SoundCreate(&m_pDirectSound, m_time) != platform::kSoundOk || !m_pDirectSound) return -1;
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
        if (platform::SilentSoundCreate(&m_pDirectSound, m_time) != platform::kSoundOk) return -3;
        m_pDirectSound->CreateSoundBuffer(&desc, &m_pBuffer);
    }
    if (!m_pBuffer) return -3;
    m_pBuffer->QueryNotify(&m_pNotify);
    if (!m_pNotify) return -4;
    m_pBuffer->SetCurrentPosition(0);
    {
        ScopedLock stamps(&m_stampLock);
        m_stamps.Reset(kQuarters * m_chunkSize, m_format.nAvgBytesPerSec);
        m_soundEnd.reset();
    }
    m_bShort = false;
    m_bRestart = false;
    m_hStopEvent = platform::CreateAutoResetEvent();
    if (!m_hWakeEvent) m_hWakeEvent = platform::CreateAutoResetEvent();
    if (!m_hStopEvent || !m_hWakeEvent) return -5;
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
    m_time.Signal(m_hStopEvent);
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

void AudioRenderer::SetPlaying(bool playing) {
    m_bWantPlaying = playing;
    platform::EventHandle wake = m_hWakeEvent;
    if (wake) m_time.Signal(wake);
}

void AudioRenderer::SoundArrived() {
    platform::EventHandle wake = m_hWakeEvent;
    if (wake && m_bShort.exchange(false)) m_time.Signal(wake);
}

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
    if (!self) return static_cast<uint32_t>(-1);
    self->m_time.ThreadBegins();
    return static_cast<uint32_t>(self->FeedThread());
}

int AudioRenderer::FeedThread() {
    auto closeEvents = [&] {
        for (int q = 0; q < kQuarters; ++q) platform::DestroyEvent(m_events[q]);
        std::fill(std::begin(m_events), std::end(m_events), nullptr);
        m_outputPlaying = false;
    };
    platform::SoundNotifyPosition positions[kQuarters];
    bool created = true;
    for (int q = 0; q < kQuarters; ++q) {
        m_events[q] = platform::CreateAutoResetEvent();
        created = created && m_events[q];
        positions[q] = {static_cast<uint32_t>(q * m_chunkSize), m_events[q]};
    }
    m_events[kStopEvent] = m_hStopEvent;
    m_events[kWakeEvent] = m_hWakeEvent;
    if (!created || m_pNotify->SetNotificationPositions(kQuarters, positions) < 0) {
        closeEvents();
        return -1;
    }
    // The output learns that it waits (a sound server's stream rests); it
    // plays as soon as the owner plays and has sound for it.
    m_pBuffer->Stop();
    FollowPlaying();
    while (m_bStop == 0) {
        // Stopped, only a command or the device's return wakes the thread.
        const uint64_t now = m_time.NowMicros();
        uint64_t deadline = m_pSilent         ? m_nextRestoreAt
                            : m_outputPlaying ? now + kWatchMs * kMicrosPerMs
                                              : platform::kNoDeadline;
        if (m_startBy) deadline = std::min(deadline, *m_startBy);
        const uint32_t r = m_time.WaitAnyEvent(m_events, kQuarters + 2, deadline);
        if (r < kQuarters)
            FillQuarter(r);
        else if (r == kWakeEvent || (r == platform::kWaitTimeout && m_startBy))
            FollowPlaying();
        else if (r == platform::kWaitTimeout && !m_pSilent && m_outputPlaying)
            WatchLostDevice();
        if (m_pSilent && m_time.NowMicros() >= m_nextRestoreAt) TryRestore();
    }
    Playing()->Stop();
    closeEvents();
    return 0;
}

// The output took the start of quarter r.
void AudioRenderer::FillQuarter(uint32_t quarter) {
    {
        ScopedLock hold(&m_stampLock);
        m_stamps.Notified(quarter * m_chunkSize);
    }
    FillAhead(true);
}

// Starts or stops the output as the owner asks, and when it plays writes
// the sound that may be there by now.
// After DropTimes the output stops too, so the sound it still holds from
// before is not heard; it starts again with the new sound. An output that
// stands starts only once it has sound to play, written while it stands
// from its cursor on: nothing races the writing, and the first sound is
// heard after the output's own delay. It waits for a quarter of sound: the
// first pull after a seek may find a few milliseconds decoded, and an
// output started on those would run dry at once and be heard with a gap.
// Sound that stays shorter (the whole rest of a stream) starts a quarter's
// time later all the same.
void AudioRenderer::FollowPlaying() {
    const bool restart = m_bRestart.exchange(false);
    const bool want = m_bWantPlaying;
    if (m_outputPlaying && (restart || !want)) {
        Playing()->Stop();
        m_outputPlaying = false;
    }
    if (restart) DropHeldSound();
    if (!want || restart) m_startBy.reset();
    if (!want) return;
    if (m_outputPlaying) {
        FillAhead(true);
        return;
    }
    FillAhead(false);
    const int64_t held = HeldBytes();
    if (held <= 0) return;  // SoundArrived wakes the thread again
    if (held < m_chunkSize) {
        if (!m_startBy) m_startBy = m_time.NowMicros() + QuarterMicros();
        if (m_time.NowMicros() < *m_startBy) return;
    }
    m_startBy.reset();
    m_outputPlaying = true;
    if (Playing()->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundBufferLost && !m_pSilent)
        RecoverLostDevice();
}

// The stopped output is set to play from its write cursor, where the new
// sound goes: what it still holds from before the restart (a sound
// server's queue) is not heard ahead of the new sound.
void AudioRenderer::DropHeldSound() {
    uint32_t write = 0;
    if (Playing()->GetCurrentPosition(nullptr, &write) == platform::kSoundOk) Playing()->SetCurrentPosition(write);
}

int64_t AudioRenderer::HeldBytes() {
    ScopedLock hold(&m_stampLock);
    uint32_t write = 0;
    if (!m_soundEnd || Playing()->GetCurrentPosition(nullptr, &write) != platform::kSoundOk) return 0;
    return *m_soundEnd - m_stamps.Absolute(write);
}

uint64_t AudioRenderer::QuarterMicros() const {
    const uint64_t rate = std::max<uint32_t>(m_format.nAvgBytesPerSec, 1);
    return static_cast<uint64_t>(m_chunkSize) * 1000000 / rate + 1;
}

// Keeps the buffer filled up to two quarters past the last notification.
// The pull goes where the sound written so far ends, over the silence that
// followed it, or, when the output has passed that (or the times were
// dropped), just past the write cursor, the first byte still to be heard. So sound
// that was late, or comes after a start or a seek, is heard as soon as the
// output allows, and follows on from the sound before it without a gap.
void AudioRenderer::FillAhead(bool running) {
    int64_t from = 0;
    int64_t to = 0;
    {
        ScopedLock hold(&m_stampLock);
        uint32_t write = 0;
        if (Playing()->GetCurrentPosition(nullptr, &write) != platform::kSoundOk) return;
        const int64_t writeAt = m_stamps.Absolute(write);
        // A running output takes its sound a period (at most a quarter) at a
        // time, and may be taking the bytes past its write cursor while they
        // would be written: sound goes a quarter past it at least. Where
        // the sound so far ends sooner, the silence that followed it is
        // heard up to there: an underrun, not sound heard torn.
        const int64_t earliest = writeAt + (running ? m_chunkSize : 0);
        from = m_soundEnd && *m_soundEnd >= earliest ? *m_soundEnd : earliest;
        // Two quarters past the last notification, and never less than two
        // past the cursor (an output that stood there a while).
        const std::optional<int64_t> notified = m_stamps.LastNotified();
        to = std::max(notified ? *notified + 3 * m_chunkSize : 0, writeAt + 2 * m_chunkSize);
    }
    const int64_t block = std::max<int64_t>(m_format.nBlockAlign, 1);
    from += (block - from % block) % block;
    if (from >= to) return;
    const int64_t size = kQuarters * m_chunkSize;
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t length1 = 0;
    uint32_t length2 = 0;
    if (!LockRegion(static_cast<uint32_t>(from % size), static_cast<uint32_t>(to - from), &region1, &length1,
                    &region2, &length2))
        return;
    const bool whole = region1 && length1 != 0 && FillRegion(region1, length1, from);
    // After a short pull the rest stays silent: sound that arrives meanwhile
    // would be heard after a gap. It goes in at the next fill, in its place.
    if (region2 && length2 != 0) {
        if (whole) {
            FillRegion(region2, length2, from + length1);
        } else {
            std::memset(region2, 0, length2);
            ScopedLock hold(&m_stampLock);
            m_stamps.Filled(from + length1, length2, AudioStamp{});
        }
    }
    Playing()->Unlock(region1, length1, region2, length2);
}

// Locks bytes at offset of the buffer that plays. A lost device is restored
// and played again; one whose restore fails gives way to the silent output,
// which is then locked instead. False when nothing could be locked.
bool AudioRenderer::LockRegion(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                               uint32_t* length2) {
    auto lock = [&] { return Playing()->Lock(offset, bytes, region1, length1, region2, length2, 0); };
    int32_t locked = lock();
    if (locked == platform::kSoundBufferLost && !m_pSilent) {
        RecoverLostDevice();
        locked = lock();
    }
    // Lost again at once: a device that fails at its first period, seen
    // here before any Play could tell.
    if (locked == platform::kSoundBufferLost && !m_pSilent && PlayOnSilentOutput()) locked = lock();
    if (locked == platform::kSoundOk) return true;
    Playing()->Unlock(*region1, *length1, *region2, *length2);
    return false;
}

// True when the pull was all sound.
bool AudioRenderer::FillRegion(void* region, uint32_t length, int64_t at) {
    uint64_t epoch = 0;
    {
        ScopedLock hold(&m_stampLock);
        epoch = m_timesEpoch;
    }
    AudioStamp stamp;
    // The owner tells the silence it padded the pull with; sound without a
    // time is sound all the same, and must not be written over.
    const int silent = m_pOwner->ReadTimedAudio(static_cast<uint8_t*>(region), static_cast<int>(length), &stamp);
    const int64_t sound = silent < 0 ? 0 : static_cast<int64_t>(length) - std::min<int64_t>(silent, length);
    ScopedLock hold(&m_stampLock);
    const bool current = epoch == m_timesEpoch;
    m_stamps.Filled(at, length, current ? stamp : AudioStamp{});
    // Sound pulled across a DropTimes is from before it: written over.
    if (current && sound > 0) m_soundEnd = at + sound;
    const bool whole = sound == static_cast<int64_t>(length);
    m_bShort = !whole;
    return whole;
}

void AudioRenderer::DropTimes() {
    ScopedLock hold(&m_stampLock);
    m_stamps.Untime();
    m_soundEnd.reset();
    ++m_timesEpoch;
    m_bRestart = true;
    platform::EventHandle wake = m_hWakeEvent;
    if (wake) m_time.Signal(wake);
}

// No notification for a while: a device that went away without a word (a
// sound server that ended) stops asking for sound. Play tells whether the
// buffer is lost; a lost one is restored or replaced by the silent output.
void AudioRenderer::WatchLostDevice() {
    if (m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundBufferLost) RecoverLostDevice();
}

// A restored buffer is stopped and is played again (when the output
// plays), or no notification would ever come; a device that cannot be restored, or is lost again at
// once (one that fails at its first period keeps reopening), gives way to
// the silent output.
void AudioRenderer::RecoverLostDevice() {
    if (m_pBuffer->Restore() == platform::kSoundOk &&
        (!m_outputPlaying || m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundOk))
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
    if (platform::SilentSoundCreate(&device, m_time) != platform::kSoundOk) return false;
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
                         (!m_outputPlaying || silent->Play(0, 0, platform::kSoundPlayLooping) == platform::kSoundOk);
    ReleaseObject(notify);
    if (!playing) {
        ReleaseObject(silent);
        return false;
    }
    ScopedLock hold(&m_stampLock);
    m_pSilent = silent;
    m_nextRestoreAt = m_time.NowMicros() + kRestoreRetryMs * kMicrosPerMs;
    return true;
}

// The device back: it goes on from where the silent output is, with what
// the silent buffer holds.
void AudioRenderer::TryRestore() {
    m_nextRestoreAt = m_time.NowMicros() + kRestoreRetryMs * kMicrosPerMs;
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
    if (m_outputPlaying && m_pBuffer->Play(0, 0, platform::kSoundPlayLooping) != platform::kSoundOk) {
        m_pSilent->Play(0, 0, platform::kSoundPlayLooping);
        return;
    }
    ScopedLock hold(&m_stampLock);
    ReleaseObject(m_pSilent);
}
