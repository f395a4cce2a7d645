#pragma once
// Plays the owner's PCM through a looping sound buffer of four quarters. A
// feed thread wakes as the output takes the start of each quarter and keeps
// the buffer filled two quarters ahead of it. A quarter lasts the same time
// at every rate, so the sound written is heard as soon at 8 kHz mono as at
// 48 kHz stereo. It keeps the media time of what it wrote, so it can tell
// the time of the sound heard now.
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
    // A silent output runs on time, which must outlive the renderer.
    AudioRenderer(AudioRendererOwner* owner, platform::TimeSource& time = platform::MonotonicTime());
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
    // The bytes of one quarter in format: kQuarterMs of sound, and at least
    // kSmallestQuarterBytes, in whole sample frames; 8192 for a format that
    // states no rate.
    static int32_t QuarterBytes(const WAVEFORMATEX* format);
    // Whether the owner plays (any thread; the feed thread carries it out).
    // Not playing, the output stops and keeps what it holds, so it makes no
    // work while paused and resumes with the sound it had. Playing, it plays
    // again, and sound written after the silence it holds is written at once
    // from the output's write cursor: the first sound after a start or a
    // seek is heard after the output's own delay, not two quarters later.
    // The renderer plays from Start until told otherwise.
    void SetPlaying(bool playing);
    // New PCM is there to pull (the owner's decoding thread). Wakes the feed
    // only when its last pull came back short, so the sound goes out at once
    // instead of at the next quarter.
    void SoundArrived();
    // A buffer and its feed thread, both. The thread that starts and shuts
    // down the renderer only; IsPlaying is the same for any thread.
    bool IsActive();
    bool IsPlaying() const { return m_bPlaying; }
    // Host scale 0..100 onto -5000..0 hundredths of a dB and back.
    void SetVolume(int volume);
    void GetVolume(int* volume);

    // The media time (the owner's stamps) of the sound heard at this moment:
    // the play cursor placed on what was written there, so the output's own
    // latency is counted and the time moves on between notifications.
    // nullopt when nothing timed is being heard (silence, not started).
    std::optional<double> HeardTime();
    // The sound written so far tells no time any more, nor does what a pull
    // already under way brings: the owner's times start again (a seek, a
    // close). The output stops, and plays again from the sound that comes
    // next, so what it held from before is not heard.
    void DropTimes();

    // How often a lost device whose restore failed is tried again; the
    // silent output keeps the time meanwhile.
    static constexpr uint32_t kRestoreRetryMs = 500;

private:
    static uint32_t Static_FeedThread(void* arg);
    int FeedThread();
    void FillQuarter(uint32_t quarter);
    void FillAhead(bool running);
    bool FillRegion(void* region, uint32_t length, int64_t at);
    void FollowPlaying();
    void DropHeldSound();
    // Bytes of sound written that the output has not taken yet.
    int64_t HeldBytes();
    uint64_t QuarterMicros() const;
    void WatchLostDevice();
    void RecoverLostDevice();
    bool LockRegion(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                    uint32_t* length2);
    bool PlayOnSilentOutput();
    void TryRestore();
    platform::SoundBuffer* Playing();

    static constexpr int kQuarters = 4;
    // Two quarters ahead ride out a busy moment of the feed thread, as the
    // sound servers' own buffers of some tens of milliseconds fit in a
    // quarter; what comes after a start or a seek does not wait for them.
    static constexpr int32_t kQuarterMs = 50;
    // At low byte rates a quarter of 50 ms is a few hundred bytes, and a
    // feed thread held up (a loaded machine, a sanitizer) was overtaken by
    // the output, writing where it read: no quarter is smaller than this.
    static constexpr int64_t kSmallestQuarterBytes = 4096;
    // A notification this late tells of a device that went away silently.
    static constexpr uint32_t kWatchMs = 500;
    // The feed thread's events: the quarters', the stop event, the wake-up.
    static constexpr int kStopEvent = kQuarters;
    static constexpr int kWakeEvent = kQuarters + 1;

    std::atomic<int32_t> m_bStop{0};
    OwnedThread m_feedThread;
    int32_t m_chunkSize = 8192;  // set by Start, before the feed thread
    platform::SoundDevice* m_pDirectSound = nullptr;
    platform::SoundBuffer* m_pBuffer = nullptr;
    platform::SoundNotify* m_pNotify = nullptr;
    AudioRendererOwner* m_pOwner = nullptr;
    platform::TimeSource& m_time;
    // Wakes the feed thread out of its wait when Shutdown asks it to stop.
    platform::EventHandle m_hStopEvent = nullptr;
    // Wakes it for SetPlaying and SoundArrived; made by the first Start,
    // kept until the renderer goes.
    std::atomic<platform::EventHandle> m_hWakeEvent{nullptr};
    std::atomic<bool> m_bWantPlaying{true};
    // The feed thread's own: whether the output plays, and while it stands
    // with less than a quarter of sound, when it starts with what it holds
    // (on m_time).
    bool m_outputPlaying = false;
    std::optional<uint64_t> m_startBy;
    // The last pull gave less sound than asked for (the feed's to set).
    std::atomic<bool> m_bShort{false};
    // DropTimes asks the feed to stop the output and start it again with
    // the sound that comes next.
    std::atomic<bool> m_bRestart{false};
    // Orders the host's volume calls against Start and Shutdown.
    CriticalLock m_volumeLock;

    platform::EventHandle m_events[kQuarters + 2] = {};
    platform::SoundPcmFormat m_format{};
    // While the device is lost: the silent output in its place, and when
    // its restore is tried next (on m_time).
    platform::SoundBuffer* m_pSilent = nullptr;
    uint64_t m_nextRestoreAt = 0;
    // Guards m_stamps and which buffer plays (m_pSilent) against HeardTime.
    CriticalLock m_stampLock;
    SoundStamps m_stamps;
    // Counts DropTimes, so a pull that began before one is stored untimed.
    uint64_t m_timesEpoch = 0;
    // Where the sound written so far ends (the absolute position the stamps
    // count in): the next pull goes there, over the silence written after
    // it, so sound that comes late follows on without a gap. None after
    // DropTimes: the next pull goes to the write cursor. Under m_stampLock.
    std::optional<int64_t> m_soundEnd;
    // Started and not yet shut down; set and cleared under m_stampLock.
    std::atomic<bool> m_bPlaying{false};
};
