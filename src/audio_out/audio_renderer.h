#pragma once
// Plays the owner's PCM through a looping sound buffer of four quarters. A
// feed thread wakes as the output takes the start of each quarter and
// refills the quarter two ahead of it. It keeps the media time of what it
// wrote, so it can tell the time of the sound heard now.
#include <atomic>
#include <cstdint>
#include <optional>

#include "api/media_types.h"
#include "audio_out/audio_renderer_owner.h"
#include "audio_out/sound_stamps.h"
#include "base/critical_lock.h"
#include "base/owned_thread.h"
#include "platform/event.h"
#include "platform/sound_device.h"

class AudioRenderer {
public:
    explicit AudioRenderer(AudioRendererOwner* owner);
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    // Shuts down, then builds the device, the buffer in format and the feed
    // thread. 0; -1 no device; -2 cooperative level refused; -3 no buffer;
    // -4 no notification interface; -5 no thread (or no events for it).
    // Objects built before a failing step stay until the next Shutdown.
    int Start(const WAVEFORMATEX* format);
    // Ends the feed thread at once and releases the sound objects.
    void Shutdown();
    // A buffer and its feed thread, both.
    bool IsActive();
    // Host scale 0..100 onto -5000..0 hundredths of a dB and back.
    void SetVolume(int volume);
    void GetVolume(int* volume);

    // The media time (the owner's stamps) of the sound heard at this moment:
    // the play cursor placed on what was written there, so the output's own
    // latency is counted and the time moves on between notifications.
    // nullopt when nothing timed is being heard (silence, not started).
    std::optional<double> HeardTime();

    // How often a lost device whose restore failed is tried again; the
    // silent output keeps the time meanwhile.
    static constexpr uint32_t kRestoreRetryMs = 500;

private:
    static uint32_t Static_FeedThread(void* arg);
    int FeedThread();
    void FillQuarter(uint32_t quarter);
    void FillRegion(void* region, uint32_t length, int64_t at);
    void WatchLostDevice();
    bool LockQuarter(uint32_t offset, void** region1, uint32_t* length1, void** region2, uint32_t* length2);
    bool PlayOnSilentOutput();
    void TryRestore();
    platform::SoundBuffer* Playing();

    static constexpr int kQuarters = 4;
    // A notification this late tells of a device that went away silently.
    static constexpr uint32_t kWatchMs = 500;

    std::atomic<int32_t> m_bStop{0};
    OwnedThread m_feedThread;
    const int32_t m_chunkSize = 8192;
    platform::SoundDevice* m_pDirectSound = nullptr;
    platform::SoundBuffer* m_pBuffer = nullptr;
    platform::SoundNotify* m_pNotify = nullptr;
    AudioRendererOwner* m_pOwner = nullptr;
    // Wakes the feed thread out of its wait when Shutdown asks it to stop.
    platform::EventHandle m_hStopEvent = nullptr;
    // Orders the host's volume calls against Start and Shutdown.
    CriticalLock m_volumeLock;

    // The feed thread's events: the quarters', then the stop event.
    platform::EventHandle m_events[kQuarters + 1] = {};
    platform::SoundPcmFormat m_format{};
    // While the device is lost: the silent output in its place, and when
    // its restore is tried next (tick).
    platform::SoundBuffer* m_pSilent = nullptr;
    uint32_t m_nextRestoreMs = 0;
    // Guards m_stamps and which buffer plays (m_pSilent) against HeardTime.
    CriticalLock m_stampLock;
    SoundStamps m_stamps;
};
