#pragma once
// The read loop: the graph thread. It carries out one queued command per
// turn (an open, a play, a pause, a seek, a stop), then, while playing,
// keeps the decoders fed from the demultiplexer: it reads a packet when
// both decoders' queues have room, or when only the pictures' queue is full
// and the sound still wants what lies behind them in the file, and waits
// when there is nothing to do until a command, room made in a queue or the
// retry of an input that may still come.
#include <atomic>
#include <cstdint>

#include "base/owned_thread.h"
#include "demux/media_demux.h"
#include "demux/media_demux_owner.h"
#include "engine/command_queue.h"
#include "engine/engine_shared.h"
#include "engine/graph_command.h"
#include "engine/packet_backlog.h"
#include "engine/presenter.h"
#include "engine/sound_feed.h"

struct AVStream;

class ReadLoop final : public MediaDemuxOwner {
public:
    ReadLoop(EngineShared& shared, CommandQueue& commands, SoundFeed& sound, Presenter& presenter,
             EngineThreadExit& exit)
        : m_shared(shared), m_commands(commands), m_sound(sound), m_presenter(presenter), m_exit(exit),
          m_demux(this, shared.time) {}
    ~ReadLoop();
    ReadLoop(const ReadLoop&) = delete;
    ReadLoop& operator=(const ReadLoop&) = delete;

    // Starts the thread unless it runs; it ends once shared.quit is set.
    void Start();
    // Waits for the thread to end and lets go of it.
    void Join();
    bool OnThread() const;
    // Closes what is open: the decoders, the demultiplexer and the source.
    // The loop's thread, or any thread once it has ended.
    void CloseMedia();
    // Any thread: what is open or opening is closed for what comes next, so
    // its reads stop waiting now (CancelInput), or only its open does
    // (CancelOpen).
    void CancelInput() { m_demux.CancelInput(); }
    void CancelOpen() { m_demux.CancelOpen(); }

    // MediaDemuxOwner, inside ReadPacket: the input has really ended (a read
    // that only failed says nothing), so the decoders are drained.
    void OnDemuxEndOfStream() override { DrainDecoders(); }
    // Release stops a slow open or read at once.
    bool DemuxCancelled() override { return m_shared.quit; }

private:
    // What a read for the decoders did: read a packet (or ended the input,
    // whose last frames are then to be taken), can read nothing until room
    // is made or a command comes, or found nothing yet in an input that may
    // still come.
    enum class ReadResult { Progress, Blocked, NothingYet };

    static uint32_t Static_Thread(void* loop);
    void CarryOutCommand();
    void CarryOutOpen(IMediaGraphCallback* callback, SourceRef source);
    int OpenMedia(IMediaSource* source);
    bool FoundByPlaying();
    void OpenStream(AVStream* stream);
    void SeekMedia(int64_t seconds);
    void Pump();
    void PlayStep();
    bool ReceivePicture();
    ReadResult ReadAndDispatch();
    ReadResult AfterEnd(bool fed);
    bool FeedBacklog();
    void DrainVideo();
    void AwaitWork(uint64_t deadline);
    void DrainDecoders();

    EngineShared& m_shared;
    CommandQueue& m_commands;
    SoundFeed& m_sound;
    Presenter& m_presenter;
    EngineThreadExit& m_exit;
    OwnedThread m_thread;
    std::atomic<uint32_t> m_threadId{0};
    MediaDemux m_demux;
    // The open media's source, held until its close.
    IMediaSource* m_pSource = nullptr;
    // Video packets waiting for room in the picture queue.
    PacketBacklog m_backlog;
    // Set once the input has ended and the sound decoder was sent its end,
    // and once the video decoder was, which waits for the backlog to be
    // sent first; an open or a seek clears both.
    bool m_drained = false;
    bool m_videoDrained = false;
};
