#pragma once
// The playback engine behind IMediaGraph. Interface operations run on the
// host's threads and only queue commands; the graph thread carries them out
// and feeds the decoders; the render thread paces the pictures against the
// clocks and hands them to the host; the sound output's feed thread pulls PCM
// through ReadAudio.
//
// Locks, always taken in this order and never the other way round:
//   m_pictureLock -> m_cmdLock -> the decoders' own locks.
// m_pictureLock keeps the picture that the host holds in OnVideoFrame alive
// (see render_thread.cpp); host operations never take it.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>

#include "api/media_graph.h"
#include "audio_out/audio_renderer.h"
#include "audio_out/audio_renderer_owner.h"
#include "base/critical_lock.h"
#include "base/owned_thread.h"
#include "decode/audio_decoder.h"
#include "decode/video_decoder.h"
#include "demux/media_demux.h"
#include "demux/media_demux_owner.h"
#include "engine/engine_clock.h"
#include "engine/frame_pacing.h"
#include "engine/graph_command.h"
#include "engine/playback_clock.h"
#include "engine/wake_signal.h"

struct AVStream;

class MediaGraph : public IMediaGraph, public MediaDemuxOwner, public AudioRendererOwner {
public:
    MediaGraph();
    ~MediaGraph() override;
    MediaGraph(const MediaGraph&) = delete;
    MediaGraph& operator=(const MediaGraph&) = delete;

    // IMediaGraph
    void Init(IMediaGraphCallback* callback) override;
    int OpenFile(const char* path) override;
    int OpenSource(IMediaSource* source, IMediaGraphCallback* callback) override;
    void Close(int cookie) override;
    GraphState GetState() override;
    void GetTimes(double* position, double* duration) override;
    int Play() override;
    int Pause() override;
    int Stop() override;
    int Seek(double seconds) override;
    void SetVolume(int volume, bool* mute) override;
    void GetVolume(int* volume) override;
    bool HasVideo() override;
    bool IsRunning() override;
    void RequestQuit() override;
    void Release() override;
    int GetMediaType() override;

    // MediaDemuxOwner, on the graph thread inside ReadPacket: the input has
    // really ended (a read that only failed says nothing), so the decoders
    // are drained.
    void OnDemuxEndOfStream() override { DrainDecoders(); }
    // The engine's own time, so reads that fail end the input after as long
    // on it as on the wall clock.
    uint64_t NowMicros() override { return m_clock.NowMicros(); }
    void SleepMicros(int64_t us) override { m_clock.SleepMicros(us); }
    // Release stops a slow open or read at once.
    bool DemuxCancelled() override { return m_bQuit; }
    // AudioRendererOwner, on the feed thread.
    int ReadAudio(uint8_t* buf, int len) override;
    int ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) override;

private:
    using CommandQueue = std::list<std::unique_ptr<GraphCommand>>;

    // Command queue and graph thread.
    int PostCommand(IMediaGraphCallback* callback, GraphAction action);
    // Queues command and takes it; a command that could not be queued stays
    // the caller's. The queue's length, or -1.
    int Enqueue(std::unique_ptr<GraphCommand>& command);
    static uint32_t Static_GraphThread(void* engine);
    void DispatchCommand();
    void CarryOutOpen(IMediaGraphCallback* callback, SourceRef source);
    void PumpStep();
    int OpenMedia(IMediaSource* source);
    void OpenStream(AVStream* stream);
    void StartSound(AudioRenderer& renderer);
    void SoundFollowsState();
    void CloseMedia();
    void SeekMedia(int64_t seconds);
    // What a read for the decoders did: read a packet (or ended the input,
    // whose last frames are then to be taken), can read nothing until room
    // is made or a command comes, or found nothing yet in an input that may
    // still come.
    enum class ReadResult { Progress, Blocked, NothingYet };
    void PlayStep();
    bool ReceivePicture();
    ReadResult ReadAndDispatch();
    void AwaitGraphWork(uint64_t deadline);
    void DrainDecoders();
    void StopThreads();
    void AskThreadsToEnd();
    // Release called on an engine thread (from inside a callback) cannot
    // wait for that thread; the thread finishes it on its way out.
    bool OnEngineThread() const;
    static void FinishReleaseOnExit(MediaGraph* graph, OwnedThread MediaGraph::*own);

    // Render thread.
    // A picture converted for the host, waiting for its moment.
    struct PendingPicture {
        bool converted = false;  // else wait for a signal until retryAt
        bool repeat = false;     // shown at once, then the slow cadence
        AVFrame* frame = nullptr;
        double time = 0.0;  // media time
        uint32_t generation = 0;
        uint64_t retryAt = kNoDeadline;
        bool awaitsSound = false;  // the sound output's pulls end that wait
    };
    // What ends a render thread's wait before its deadline: only a change
    // of state or media, or any signal (a picture came, sound was pulled).
    enum class WakeOn { Change, Signal };
    static uint32_t Static_VideoRenderThread(void* engine);
    int VideoRenderThread();
    void RenderStep(IMediaGraphCallback* callback);
    PendingPicture ConvertNext(uint32_t generation);
    void AwaitNextPicture(PendingPicture& pending);
    uint64_t AwaitPictureMoment(const PendingPicture& pending);
    bool WaitForRender(uint64_t deadline, uint32_t generation, WakeOn wakeOn = WakeOn::Change);
    bool WaitForSound(uint64_t deadline, uint32_t generation);
    bool Present(IMediaGraphCallback* callback, const PendingPicture& pending);
    void UpdateRenderState(IMediaGraphCallback* callback);
    bool AtEnd();
    double PresentedEnd();
    bool SoundDone(const std::optional<double>& heard);
    SoundNow SoundForPictures();

    // The sound clock: the time heard now, read from the sound output (any
    // thread); started again at a seek and a close.
    std::optional<double> RefreshSoundClock();
    void RestartSoundClock();
    void SoundPulled();

    OwnedThread m_graphThread;
    OwnedThread m_renderThread;
    // Atomic because a later Init may create it while the graph thread runs.
    std::atomic<AudioRenderer*> m_pAudioRenderer{nullptr};
    CriticalLock m_cmdLock;
    CommandQueue m_cmdQueue;
    std::atomic<IMediaGraphCallback*> m_pCallback{nullptr};
    VideoDecoder m_video;
    AudioDecoder m_audio;
    MediaDemux m_demux{this};
    IMediaSource* m_pSource = nullptr;
    std::atomic<GraphState> m_state{Stopped};
    PlaybackClock m_times;
    int m_lastWidth = 0;  // under m_pCmdLock
    std::atomic<bool> m_bQuit{false};
    std::atomic<bool> m_bMute{false};
    // Set once the decoders were sent their end-of-stream packet for the open
    // input; an open or a seek clears it.
    std::atomic<bool> m_bDrained{false};
    CriticalLock m_pictureLock;
    EngineClock& m_clock;
    // The format the sound output was last started in; the graph thread's.
    std::optional<WAVEFORMATEX> m_soundFormat;
    // Set while the graph thread opens media: the render thread idles, so
    // the host sees nothing of media half open.
    std::atomic<bool> m_bOpening{false};
    // The graph thread's: a command posted, room made in a decoder's queue
    // (a picture taken, PCM pulled), the end of the threads.
    WakeSignal m_wake;
    // The render thread's: a callback set, a command carried out, the first
    // picture of an empty queue or a codec's end, the end of the threads;
    // and, while m_renderAwaitsSound is set, each pull of PCM.
    WakeSignal m_renderWake;
    std::atomic<bool> m_renderAwaitsSound{false};
    // The engine threads' ids, set as each starts; and the one that Release
    // was called on, when it was one of them.
    std::atomic<uint32_t> m_graphThreadId{0};
    std::atomic<uint32_t> m_renderThreadId{0};
    std::atomic<uint32_t> m_releasingThreadId{0};

    // The render thread's own.
    PictureSchedule m_schedule;
    uint32_t m_scheduleGeneration = 0;
    // Pictures left out as too late; the render thread's exit trace tells it.
    std::atomic<uint64_t> m_droppedPictures{0};
    // Orders the sound clock's writers: the feed thread's pulls, the
    // readers of the heard time and the restart at a seek or close. Taken
    // before the sound output's own lock and the audio decoder's.
    CriticalLock m_soundLock;
    // The media time where the sound pulled so far ends.
    std::atomic<double> m_soundEnd{0.0};
    std::atomic<bool> m_hasSoundEnd{false};
};
