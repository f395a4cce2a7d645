#pragma once
// Plays the owner's PCM through a looping sound buffer of four quarters. A
// feed thread wakes as the play position reaches the start of each quarter
// and refills the quarter two ahead of it.
#include <atomic>
#include <cstdint>

#include "api/media_types.h"
#include "audio_out/audio_renderer_owner.h"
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

private:
    static uint32_t Static_FeedThread(void* arg);
    int FeedThread();
    void FillQuarter(uint32_t offset);
    void FillRegion(void* region, uint32_t length);

    static constexpr int kQuarters = 4;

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
};
