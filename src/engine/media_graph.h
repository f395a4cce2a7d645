#pragma once
// The playback engine behind IMediaGraph, made of three parts that each own
// a thread and its waits:
//   ReadLoop   (read_loop.h)  carries out the commands and feeds the
//              decoders from the demultiplexer;
//   Presenter  (presenter.h)  paces the pictures against the sound and hands
//              them to the host;
//   SoundFeed  (sound_feed.h) plays the sound through the output, whose feed
//              thread pulls the PCM, and tells the time heard.
// Interface operations run on the host's threads and only queue commands
// (command_queue.h) or read the playback state's snapshot. What the parts
// share, and the order of their locks, is in engine_shared.h.
#include <atomic>
#include <cstdint>

#include "api/media_graph.h"
#include "engine/command_queue.h"
#include "engine/engine_shared.h"
#include "engine/presenter.h"
#include "engine/read_loop.h"
#include "engine/sound_feed.h"
#include "platform/time_source.h"

class MediaGraph final : public IMediaGraph, private EngineThreadExit {
public:
    // Keeps time by time, which must outlive the engine; the host's engines
    // keep the platform's monotonic time.
    explicit MediaGraph(platform::TimeSource& time = platform::MonotonicTime());
    ~MediaGraph() override = default;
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

private:
    // Release called on an engine thread (from inside a callback) cannot
    // wait for that thread; the thread finishes it on its way out.
    void ThreadEnded(OwnedThread& thread) override;
    bool OnEngineThread() const { return m_readLoop.OnThread() || m_presenter.OnThread(); }
    void StopThreads();
    void AskThreadsToEnd();

    EngineShared m_shared;
    CommandQueue m_commands{m_shared.readWake};
    SoundFeed m_sound{m_shared};
    Presenter m_presenter{m_shared, m_sound, *this};
    ReadLoop m_readLoop{m_shared, m_commands, m_sound, m_presenter, *this};
    // The engine thread that Release was called on, when it was one of them.
    std::atomic<uint32_t> m_releasingThreadId{0};
};
