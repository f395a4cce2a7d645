#pragma once
// The sound feed: the engine's sound output and what it plays. The output's
// feed thread pulls PCM from the audio decoder through ReadTimedAudio, which
// stamps each pull with its media time; the output tells from those stamps
// the time of the sound heard now (Heard), which moves the playback state
// and leads the pictures.
//
// m_lock orders the pulls, the readers of the heard time and the restart at
// a seek or a close, so a time heard before a restart is never published
// after it. It is taken before the output's own lock and the audio
// decoder's.
#include <atomic>
#include <cstdint>
#include <optional>

#include "audio_out/audio_renderer.h"
#include "audio_out/audio_renderer_owner.h"
#include "base/critical_lock.h"
#include "engine/engine_shared.h"
#include "engine/frame_pacing.h"

class SoundFeed final : public AudioRendererOwner {
public:
    explicit SoundFeed(EngineShared& shared) : m_shared(shared) {}
    // The output goes first: its feed thread reads the audio decoder.
    ~SoundFeed() { delete m_output.exchange(nullptr); }
    SoundFeed(const SoundFeed&) = delete;
    SoundFeed& operator=(const SoundFeed&) = delete;

    // Makes the output the first time (Init), and has the sound device
    // prepared; it plays only while the engine does. Without memory for it
    // there is none, and no stream opens.
    void MakeOutput();
    bool HasOutput() const { return m_output != nullptr; }
    // Whether the output runs (started in a format and fed): the read
    // loop decodes sound only then.
    bool Active();

    // The read loop's, at an open: the output keeps running between files
    // (it plays silence while nothing plays), so it is started again only
    // for a new format or after a failure.
    void StartForStream();
    // The output runs only while the engine plays, so an engine that waits
    // makes no work.
    void FollowState();
    // New PCM was decoded (the read loop).
    void Arrived();
    // The times start again (a seek, a close): what the output still holds
    // is from before.
    void Restart();
    void SetMute(bool mute) { m_mute = mute; }
    void SetVolume(int volume);
    void GetVolume(int* volume);

    // The time heard now, published to the playback state while playing
    // (any thread); none without a stream, an output or timed sound.
    std::optional<double> Heard();
    // The sound has been heard to its end, or there is none to hear: no
    // stream, no output, or a codec with nothing more to give whose last
    // PCM the output has played. The time heard is the output's estimate,
    // a few milliseconds either way (a device's cursor moves in steps of
    // its period), so its end counts as heard kEndHeardMarginUs after the
    // estimate reached it, and stays heard until the media moves (an open,
    // a seek): an estimate that drops back afterwards (none for a moment,
    // or a little less) would hand the pictures past the sound's end a
    // sound clock that stands behind them, which holds them back for as
    // long. The presenter's.
    bool Done(const std::optional<double>& heard);
    static constexpr uint64_t kEndHeardMarginUs = 10000;
    // The sound as the pictures see it.
    SoundNow ForPictures();
    // The media time where the sound pulled so far ends.
    std::optional<double> End() const;
    // While set, each pull signals the presenter: it waits for the time
    // heard to move.
    void SetAwaited(bool awaited) { m_awaited = awaited; }

    // AudioRendererOwner, on the output's feed thread.
    int ReadAudio(uint8_t* buf, int len) override;
    int ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) override;

private:
    void Pulled();
    // Since when the estimate has stood at the sound's end (the presenter's).
    std::optional<uint64_t> m_endHeardSince;

    EngineShared& m_shared;
    // Atomic because a later Init may make it while the read loop runs.
    std::atomic<AudioRenderer*> m_output{nullptr};
    // The format the output was last started in; the read loop's.
    std::optional<WAVEFORMATEX> m_format;
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_awaited{false};
    mutable CriticalLock m_lock;
    // Under m_lock.
    double m_soundEnd = 0.0;
    bool m_hasSoundEnd = false;
};
