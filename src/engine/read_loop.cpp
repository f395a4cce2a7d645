#include "engine/read_loop.h"

#include "api/media_results.h"
#include "base/trace_debug.h"
#include "engine/engine_limits.h"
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

// Only left when the close could not run for want of a part; a source is
// always given back through its own Release, never deleted here.
ReadLoop::~ReadLoop() {
    if (m_pSource) m_pSource->Release();
}

void ReadLoop::Start() {
    if (!m_thread.Held()) m_thread.Start(&ReadLoop::Static_Thread, this);
}

void ReadLoop::Join() { JoinEngineThread(m_thread); }

bool ReadLoop::OnThread() const { return platform::CurrentThreadId() == m_threadId; }

uint32_t ReadLoop::Static_Thread(void* arg) {
    if (!arg) return 0;
    auto* loop = static_cast<ReadLoop*>(arg);
    loop->m_threadId = platform::CurrentThreadId();
    loop->m_shared.time.ThreadBegins();
    while (!loop->m_shared.quit) {
        loop->CarryOutCommand();
        loop->Pump();
    }
    TraceDebug("%s:%d\n", "MediaGraph::Static_GraphThread", 292);
    loop->m_exit.ThreadEnded(loop->m_thread);
    return 0;
}

void ReadLoop::CarryOutCommand() {
    std::unique_ptr<GraphCommand> command = m_commands.Take();
    if (!command) return;
    PlaybackState& playback = m_shared.playback;
    IMediaGraphCallback* callback = command->pCallback;
    std::visit(Overloaded{[&](OpenCommand& open) { CarryOutOpen(callback, std::move(open.source)); },
                          [&](PlayCommand&) { playback.SetState(Playing); },
                          [&](PauseCommand&) { playback.SetState(Paused); },
                          [&](SeekCommand& seek) {
                              playback.SetState(Seeking);
                              // libavformat cannot seek in media that states
                              // no length; flushing would only lose its place.
                              if (m_shared.playback.StatesLength()) SeekMedia(seek.seconds);
                              playback.SetState(Playing);
                          },
                          [&](StopCommand&) { playback.SetState(Stopped); }},
               command->action);
    m_sound.FollowState();
    // The presenter answers a new state or new media at once.
    m_shared.presentWake.Signal();
}

void ReadLoop::CarryOutOpen(IMediaGraphCallback* callback, SourceRef held) {
    IMediaSource* source = held.get();
    m_shared.opening = true;
    {
        // The decoder is rebuilt only under the picture lock, so never while
        // the host holds its picture (see presenter.cpp).
        ScopedLock picture(&m_shared.pictureLock);
        m_shared.video.Reset(false);
    }
    const int result = OpenMedia(source);
    if (result <= 0) {
        // A failed open may have got far enough to read through the source;
        // close it all before the source is given back below.
        if (m_pSource == source) m_pSource = nullptr;
        CloseMedia();
    }
    m_shared.opening = false;
    // Opened, the source is the open media's (m_pSource) from here on.
    if (result > 0) held.release();
    if (callback) callback->OnOpened(source, result);
    IMediaGraphCallback* engineCallback = m_shared.callback;
    if (engineCallback && engineCallback != callback) engineCallback->OnOpened(source, result);
}

int ReadLoop::OpenMedia(IMediaSource* source) {
    CloseMedia();
    if (!source) return kOpenedEngineFailure;
    if (m_demux.SetMediaSource(source) != 0) return kOpenedNotMedia;
    if (m_demux.GetStreamCount() <= 0) return kOpenedNoStreams;
    m_shared.playback.StartMedia(m_demux.GetDuration());
    m_drained = m_videoDrained = false;
    for (int i = 0; i < m_demux.GetStreamCount(); ++i) OpenStream(m_demux.GetStream(i));
    if (!m_shared.playback.HasLength() && !FoundByPlaying()) return kOpenedNothingToPlay;
    m_shared.playback.Opened();
    m_pSource = source;
    if (m_shared.video.GetStreamIndex() == -1) m_shared.video.SetSourceSize(kNoVideoWidth, kNoVideoHeight);
    return m_commands.Post(nullptr, PlayCommand{}, CommandQueue::From::Engine);
}

// Media that states no length at all (raw H.264, sound from a pipe) plays,
// and its end gives the length; a picture file, which states none either,
// or media that states less than a tenth of a second, does not.
bool ReadLoop::FoundByPlaying() {
    if (m_shared.playback.StatesLength() || m_demux.HoldsPictures()) return false;
    return m_shared.audio.GetStreamIndex() != -1 || m_shared.video.GetStreamIndex() != -1;
}

void ReadLoop::OpenStream(AVStream* stream) {
    if (!stream || !stream->codecpar || !m_sound.HasOutput()) return;
    PlaybackState& playback = m_shared.playback;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        double duration;
        {
            ScopedLock picture(&m_shared.pictureLock);
            duration = m_shared.video.Open(stream);
        }
        playback.AddVideoStream(duration, StreamStart(stream));
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        playback.AddAudioStream(m_shared.audio.Open(stream), StreamStart(stream));
        m_sound.StartForStream();
        if (m_shared.audio.GetCodecId() == AV_CODEC_ID_PCM_S16LE) m_shared.video.SetLimitQueue(true);
        break;
    default:
        break;
    }
}

void ReadLoop::CloseMedia() {
    m_shared.playback.SetState(Stopped);
    m_sound.FollowState();
    ScopedLock picture(&m_shared.pictureLock);
    m_shared.video.Reset(false);
    m_shared.audio.Close();
    m_backlog.Clear();
    m_demux.Close();
    if (m_pSource) m_pSource->Release();
    m_pSource = nullptr;
    m_presenter.ForgetSize();
    m_sound.SetMute(false);
    m_sound.Restart();
    m_shared.playback.Clear();
}

void ReadLoop::SeekMedia(int64_t seconds) {
    m_shared.video.Flush(false);
    m_shared.audio.Flush();
    m_backlog.Clear();
    // The flushed codecs take packets again, so the end of the input is
    // drained anew.
    m_drained = m_videoDrained = false;
    // The sound still in the output is from before the seek; then the
    // clocks go to the target, counted from the media's start. Decoding
    // restarts at the key frame before the target; what lies before the
    // target is decoded but never queued.
    m_sound.Restart();
    const int64_t target = m_shared.playback.SeekTo(seconds, m_shared.audio.GetStreamIndex() != -1);
    m_shared.video.DiscardBefore(target);
    m_shared.audio.DiscardBefore(target);
    m_demux.Seek(target);
}

void ReadLoop::Pump() {
    const GraphState state = m_shared.playback.State();
    if (state == Playing || state == Seeking)
        PlayStep();
    else
        AwaitWork(kNoDeadline);
}

// Until the next command, room made in a queue or deadline; at once when a
// command is already queued (its signal may have been taken by an earlier
// wait).
void ReadLoop::AwaitWork(uint64_t deadline) {
    if (!m_commands.Empty()) return;
    m_shared.readWake.WaitUntil(deadline);
}

// Without a packet or a picture this turn, the thread waits for what makes
// more work possible: a picture taken or PCM pulled (room), a command, or,
// for an input that may still come, the retry.
void ReadLoop::PlayStep() {
    VideoDecoder& video = m_shared.video;
    AudioDecoder& audio = m_shared.audio;
    const bool soundEnded = audio.CodecEnded();
    audio.StretchBudget(video.GetStreamIndex() != -1 && !video.IsStillImage() && video.QueuedFrames() == 0 &&
                        !video.CodecEnded());
    if (m_shared.playback.State() == Playing && audio.GetStreamIndex() != -1 && m_sound.Active()) {
        const int queued = audio.GetQueuedBytes();
        audio.DecodeFrames();
        if (audio.GetQueuedBytes() > queued) m_sound.Arrived();
    }
    // The presenter may be waiting for the sound's end.
    if (audio.CodecEnded() != soundEnded) m_shared.presentWake.Signal();
    const bool received = video.GetStreamIndex() != -1 && ReceivePicture();
    const ReadResult read = ReadAndDispatch();
    if (received || read == ReadResult::Progress) return;
    AwaitWork(read == ReadResult::NothingYet ? m_shared.time.NowMicros() + kReadRetryUs : kNoDeadline);
}

// Takes one decoded picture into the queue; true when one came. The
// presenter waits for a picture only on an empty queue, and for the codec's
// end, so it is told of those two.
bool ReadLoop::ReceivePicture() {
    VideoDecoder& video = m_shared.video;
    const int before = video.FramesSinceFlush();
    const bool ended = video.CodecEnded();
    const int queued = video.ReceiveFrame();
    const bool received = video.FramesSinceFlush() != before;
    if ((received && queued == 1) || video.CodecEnded() != ended) m_shared.presentWake.Signal();
    return received;
}

ReadLoop::ReadResult ReadLoop::ReadAndDispatch() {
    VideoDecoder& video = m_shared.video;
    AudioDecoder& audio = m_shared.audio;
    if (m_shared.playback.State() != Playing) return ReadResult::Blocked;
    const int videoIndex = video.GetStreamIndex();
    const int audioIndex = audio.GetStreamIndex();
    if (videoIndex == -1 && audioIndex == -1) return ReadResult::Blocked;
    const bool fed = videoIndex != -1 && FeedBacklog();
    const ReadResult waits = fed ? ReadResult::Progress : ReadResult::Blocked;
    if (m_drained) return AfterEnd(fed);
    if (audioIndex != -1 && !audio.HasRoom()) return waits;
    const bool feedsAudio = m_sound.Active();
    // A packet a codec refused for now waits in its decoder; the next packet,
    // of whichever stream, would have nowhere to go, unless it is a picture
    // and the backlog takes it.
    if (feedsAudio && audio.HoldsPacket()) return waits;
    const bool videoTakes = m_backlog.Empty() && video.HasRoom() && !video.HoldsPacket();
    const bool soundWants = audioIndex != -1 && feedsAudio && m_backlog.HasRoom();
    if (videoIndex != -1 && !videoTakes && !soundWants) return waits;
    // Null at the end of the input (which OnDemuxEndOfStream has then
    // drained) and on a read error, which may pass: reading goes on until
    // the failure has lasted, which ends the input too.
    AVPacket* packet = m_demux.ReadPacket();
    if (!packet) return m_drained || fed ? ReadResult::Progress : ReadResult::NothingYet;
    if (packet->stream_index == videoIndex) {
        if (videoTakes)
            video.SendPacket(packet);
        else
            m_backlog.Push(packet);
    } else if (packet->stream_index == audioIndex && feedsAudio) {
        audio.SendPacket(packet);
    }
    return ReadResult::Progress;
}

// Once the input has ended, only the backlog and the codecs' last frames
// are left. A codec takes the end only when it next wants input and then
// works on its last frames on threads of its own, which signal nothing: it
// is asked again until it has ended.
ReadLoop::ReadResult ReadLoop::AfterEnd(bool fed) {
    if (fed) return ReadResult::Progress;
    VideoDecoder& video = m_shared.video;
    const bool lastFramesDue = video.GetStreamIndex() != -1 && m_videoDrained && !video.CodecEnded();
    return lastFramesDue ? ReadResult::NothingYet : ReadResult::Blocked;
}

// Sends waiting pictures' packets, oldest first, while the decoder's queue
// has room and the codec takes them; true when one went.
bool ReadLoop::FeedBacklog() {
    VideoDecoder& video = m_shared.video;
    bool fed = false;
    while (!m_backlog.Empty() && video.HasRoom() && !video.HoldsPacket()) {
        video.SendPacket(m_backlog.Front());
        m_backlog.Pop();
        fed = true;
    }
    DrainVideo();
    return fed;
}

// At the end of the input each codec is told so once, or it would keep its
// last frames (the reordering delay of a stream with B-frames) for ever;
// the video codec only after the backlog's last packet.
void ReadLoop::DrainDecoders() {
    if (m_drained) return;
    m_drained = true;
    if (m_shared.audio.GetStreamIndex() != -1) m_shared.audio.Drain();
    DrainVideo();
}

void ReadLoop::DrainVideo() {
    if (!m_drained || m_videoDrained || !m_backlog.Empty()) return;
    m_videoDrained = true;
    if (m_shared.video.GetStreamIndex() != -1) m_shared.video.Drain();
}
