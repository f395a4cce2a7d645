// The graph thread: carries out one queued command per turn, then keeps the
// decoders fed while playing. Also the sound output's pull of PCM.
#include <cstring>
#include <new>

#include "api/media_results.h"
#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "engine/media_graph.h"
#include "platform/thread_id.h"

namespace {
// A read that found nothing in an input that has not ended (a source that
// fails or blocks for now) is tried again this soon.
constexpr uint64_t kReadRetryUs = 10000;

// A stream's first time in seconds of the container's time line; 0 when it
// states none.
double StreamStart(const AVStream* stream) {
    if (stream->start_time == AV_NOPTS_VALUE || stream->time_base.den <= 0) return 0.0;
    return static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
}

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;
}  // namespace

int MediaGraph::PostCommand(IMediaGraphCallback* callback, GraphAction action) {
    std::unique_ptr<GraphCommand> command(new (std::nothrow) GraphCommand{callback, std::move(action)});
    return Enqueue(command);
}

int MediaGraph::Enqueue(std::unique_ptr<GraphCommand>& command) {
    if (!command) return -1;
    ScopedLock lock(&m_cmdLock);
    try {
        // The list's push_back either takes the command or leaves it alone.
        m_cmdQueue.push_back(std::move(command));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int length = static_cast<int>(m_cmdQueue.size());
    m_wake.Signal();
    return length;
}

uint32_t MediaGraph::Static_GraphThread(void* engine) {
    if (!engine) return 0;
    MediaGraph* graph = static_cast<MediaGraph*>(engine);
    graph->m_graphThreadId = platform::CurrentThreadId();
    graph->m_clock.ThreadBegins();
    while (graph->IsRunning()) {
        graph->DispatchCommand();
        graph->PumpStep();
    }
    TraceDebug("%s:%d\n", "MediaGraph::Static_GraphThread", 292);
    FinishReleaseOnExit(graph, &MediaGraph::m_graphThread);
    return 0;
}

void MediaGraph::DispatchCommand() {
    std::unique_ptr<GraphCommand> command;
    {
        ScopedLock lock(&m_cmdLock);
        if (m_cmdQueue.empty()) return;
        command = std::move(m_cmdQueue.front());
        m_cmdQueue.pop_front();
    }
    IMediaGraphCallback* callback = command->pCallback;
    std::visit(Overloaded{[&](OpenCommand& open) { CarryOutOpen(callback, std::move(open.source)); },
                          [&](PlayCommand&) { m_state = Playing; },
                          [&](PauseCommand&) { m_state = Paused; },
                          [&](SeekCommand& seek) {
                              m_state = Seeking;
                              SeekMedia(seek.seconds);
                              m_state = Playing;
                          },
                          [&](StopCommand&) { m_state = Stopped; }},
               command->action);
    SoundFollowsState();
    // The render thread answers a new state or new media at once.
    m_renderWake.Signal();
}

// The sound output runs only while the engine plays, so an engine that
// waits makes no work.
void MediaGraph::SoundFollowsState() {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (renderer) renderer->SetPlaying(m_state == Playing);
}

void MediaGraph::CarryOutOpen(IMediaGraphCallback* callback, SourceRef held) {
    IMediaSource* source = held.get();
    m_bOpening = true;
    {
        // The decoder is rebuilt only under the picture lock, so never while
        // the host holds its picture (see render_thread.cpp).
        ScopedLock picture(&m_pictureLock);
        m_video.Reset(false);
    }
    const int result = OpenMedia(source);
    if (result <= 0) {
        // A failed open may have got far enough to read through the source;
        // close it all before the source is given back below.
        if (m_pSource == source) m_pSource = nullptr;
        CloseMedia();
    }
    m_bOpening = false;
    // Opened, the source is the open media's (m_pSource) from here on.
    if (result > 0) held.release();
    if (callback) callback->OnOpened(source, result);
    IMediaGraphCallback* engineCallback = m_pCallback;
    if (engineCallback && engineCallback != callback) engineCallback->OnOpened(source, result);
}

void MediaGraph::PumpStep() {
    const GraphState state = GetState();
    if (state == Playing || state == Seeking)
        PlayStep();
    else
        AwaitGraphWork(kNoDeadline);
}

// Until the next command, room made in a queue or deadline; at once when a
// command is already queued (its signal may have been taken by an earlier
// wait).
void MediaGraph::AwaitGraphWork(uint64_t deadline) {
    {
        ScopedLock lock(&m_cmdLock);
        if (!m_cmdQueue.empty()) return;
    }
    m_wake.WaitUntil(deadline);
}

int MediaGraph::OpenMedia(IMediaSource* source) {
    CloseMedia();
    if (!source) return kOpenedEngineFailure;
    if (m_demux.SetMediaSource(source) != 0) return kOpenedNotMedia;
    if (m_demux.GetStreamCount() <= 0) return kOpenedNoStreams;
    m_times.StartMedia(m_demux.GetDuration());
    m_bDrained = false;
    for (int i = 0; i < m_demux.GetStreamCount(); ++i) OpenStream(m_demux.GetStream(i));
    if (!m_times.HasLength()) return kOpenedNothingToPlay;
    m_pSource = source;
    if (m_video.GetStreamIndex() == -1) {
        m_video.SetSourceSize(kNoVideoWidth, kNoVideoHeight);
    }
    return PostCommand(nullptr, PlayCommand{});
}

void MediaGraph::OpenStream(AVStream* stream) {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (!stream || !stream->codecpar || !renderer) return;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        double duration;
        {
            ScopedLock picture(&m_pictureLock);
            duration = m_video.Open(stream);
        }
        m_times.AddVideoStream(duration, StreamStart(stream));
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        m_times.AddAudioStream(m_audio.Open(stream), StreamStart(stream));
        StartSound(*renderer);
        if (m_audio.GetCodecId() == AV_CODEC_ID_PCM_S16LE) m_video.SetLimitQueue(true);
        break;
    default:
        break;
    }
}

// The output keeps running between files (it plays silence while nothing
// plays), so it is started again only for a new format or after a failure.
void MediaGraph::StartSound(AudioRenderer& renderer) {
    const WAVEFORMATEX* format = m_audio.GetWaveFormat();
    if (!format) return;
    if (renderer.IsActive() && m_soundFormat && std::memcmp(&*m_soundFormat, format, sizeof *format) == 0) return;
    m_soundFormat.reset();
    if (renderer.Start(format) == 0) m_soundFormat = *format;
}

void MediaGraph::CloseMedia() {
    m_state = Stopped;
    SoundFollowsState();
    ScopedLock picture(&m_pictureLock);
    ScopedLock lock(&m_cmdLock);
    m_video.Reset(false);
    m_audio.Close();
    m_demux.Close();
    if (m_pSource) m_pSource->Release();
    m_pSource = nullptr;
    m_lastWidth = 0;
    m_bMute = false;
    RestartSoundClock();
    m_times.Clear();
}

void MediaGraph::SeekMedia(int64_t seconds) {
    m_video.Flush(false);
    m_audio.Flush();
    // The flushed codecs take packets again, so the end of the input is
    // drained anew.
    m_bDrained = false;
    // The sound still in the output is from before the seek; then the
    // clocks go to the target, counted from the media's start. Decoding
    // restarts at the key frame before the target; what lies before the
    // target is decoded but never queued.
    RestartSoundClock();
    const int64_t target = m_times.SeekTo(seconds, m_audio.GetStreamIndex() != -1);
    m_video.DiscardBefore(target);
    m_audio.DiscardBefore(target);
    m_demux.Seek(target);
}

// Without a packet or a picture this turn, the thread waits for what makes
// more work possible: a picture taken or PCM pulled (room), a command, or,
// for an input that may still come, the retry.
void MediaGraph::PlayStep() {
    AudioRenderer* renderer = m_pAudioRenderer;
    const bool soundEnded = m_audio.CodecEnded();
    m_audio.StretchBudget(m_video.GetStreamIndex() != -1 && !m_video.IsStillImage() && m_video.QueuedFrames() == 0 &&
                          !m_video.CodecEnded());
    if (GetState() == Playing && m_audio.GetStreamIndex() != -1 && renderer && renderer->IsActive()) {
        const int queued = m_audio.GetQueuedBytes();
        m_audio.DecodeFrames();
        if (m_audio.GetQueuedBytes() > queued) renderer->SoundArrived();
    }
    // The render thread may be waiting for the sound's end.
    if (m_audio.CodecEnded() != soundEnded) m_renderWake.Signal();
    const bool received = m_video.GetStreamIndex() != -1 && ReceivePicture();
    const ReadResult read = ReadAndDispatch();
    if (received || read == ReadResult::Progress) return;
    AwaitGraphWork(read == ReadResult::NothingYet ? NowMicros() + kReadRetryUs : kNoDeadline);
}

// Takes one decoded picture into the queue; true when one came. The render
// thread waits for a picture only on an empty queue, and for the codec's
// end, so it is told of those two.
bool MediaGraph::ReceivePicture() {
    const int before = m_video.FramesSinceFlush();
    const bool ended = m_video.CodecEnded();
    const int queued = m_video.ReceiveFrame();
    const bool received = m_video.FramesSinceFlush() != before;
    if ((received && queued == 1) || m_video.CodecEnded() != ended) m_renderWake.Signal();
    return received;
}

MediaGraph::ReadResult MediaGraph::ReadAndDispatch() {
    if (m_state != Playing) return ReadResult::Blocked;
    const int video = m_video.GetStreamIndex();
    const int audio = m_audio.GetStreamIndex();
    if (video == -1 && audio == -1) return ReadResult::Blocked;
    if (video != -1 && !m_video.HasRoom()) return ReadResult::Blocked;
    if (audio != -1 && !m_audio.HasRoom()) return ReadResult::Blocked;
    AudioRenderer* renderer = m_pAudioRenderer;
    const bool feedsAudio = GetState() == Playing && renderer && renderer->IsActive();
    // A packet a codec refused for now waits in its decoder; the next packet,
    // of whichever stream, would have nowhere to go.
    if (m_video.HoldsPacket() || (feedsAudio && m_audio.HoldsPacket())) return ReadResult::Blocked;
    // Null at the end of the input (which OnDemuxEndOfStream has then
    // drained) and on a read error, which may pass: reading goes on until
    // the failure has lasted, which ends the input too.
    const bool drained = m_bDrained;
    AVPacket* packet = m_demux.ReadPacket();
    if (!packet) {
        if (m_bDrained != drained) return ReadResult::Progress;
        if (!m_bDrained) return ReadResult::NothingYet;
        // A codec takes the end only when it next wants input and then works
        // on its last frames on threads of its own, which signal nothing: it
        // is asked again until it has ended.
        return video != -1 && !m_video.CodecEnded() ? ReadResult::NothingYet : ReadResult::Blocked;
    }
    if (packet->stream_index == video)
        m_video.SendPacket(packet);
    else if (packet->stream_index == audio && feedsAudio)
        m_audio.SendPacket(packet);
    return ReadResult::Progress;
}

// At the end of the input each codec is told so once, or it would keep its
// last frames (the reordering delay of a stream with B-frames) for ever.
void MediaGraph::DrainDecoders() {
    if (m_bDrained) return;
    m_bDrained = true;
    if (m_video.GetStreamIndex() != -1) m_video.Drain();
    if (m_audio.GetStreamIndex() != -1) m_audio.Drain();
}
