// The render thread: one picture per step, shown at its moment on the
// schedule, with the size report, the end test and the host's target size
// on the way. Also the sound clock as the host and the pacing see it.
#include <algorithm>
#include <cstring>

#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "engine/frame_pacing.h"
#include "engine/media_graph.h"
#include "platform/thread_id.h"

namespace {
// A picture that could not be converted for want of memory is tried again
// this soon.
constexpr uint64_t kConvertRetryUs = 10000;
}  // namespace

uint32_t MediaGraph::Static_VideoRenderThread(void* engine) {
    if (!engine) return 0;
    MediaGraph* graph = static_cast<MediaGraph*>(engine);
    graph->m_renderThreadId = platform::CurrentThreadId();
    graph->m_clock.ThreadBegins();
    const int result = graph->VideoRenderThread();
    FinishReleaseOnExit(graph, &MediaGraph::m_renderThread);
    return static_cast<uint32_t>(result);
}

int MediaGraph::VideoRenderThread() {
    while (IsRunning()) {
        IMediaGraphCallback* callback = m_pCallback;
        if (!callback || !m_times.HasEnd()) {
            // Init and the commands signal what would change that.
            m_renderWake.WaitUntil(kNoDeadline);
            continue;
        }
        RenderStep(callback);
    }
    const uint64_t dropped = m_droppedPictures;
    if (dropped != 0)
        TraceDebug("%s: %llu pictures dropped as too late\n", "MediaGraph::VideoRenderThread",
                   static_cast<unsigned long long>(dropped));
    TraceDebug("%s:%d\n", "MediaGraph::VideoRenderThread", 635);
    return 0;
}

// The header and pixels handed to OnVideoFrame are the video decoder's own,
// and the graph thread rebuilds the decoder (Reset, Open) at every open and
// close. Both sides hold m_pictureLock for that: this thread while it
// converts and while the host holds the picture in OnVideoFrame, the graph
// thread around every rebuild. So the picture stays whole for the host's
// call without a copy. No engine lock is held during OnPosition, and only
// the picture lock during OnVideoFrame; no host operation takes it and
// seeks, pauses and plays do not need it (a seek only flushes the queue and
// keeps the buffer). So a host may post any command from inside a callback,
// and may wait for a seek, a pause or a play to be carried out inside
// OnPosition or OnVideoFrame, and for an open inside OnPosition; an open
// cannot finish while the host holds the picture it replaces, so a wait for
// one inside OnVideoFrame never ends. OnVideoSize and GetTargetSize run
// under the command lock, inside which the host must not wait for a command.
// The wait for the picture's moment holds no lock; a picture converted
// before an open, seek or close (the clock's generation) is not handed over
// after it.
void MediaGraph::RenderStep(IMediaGraphCallback* callback) {
    const uint32_t generation = m_times.Generation();
    if (generation != m_scheduleGeneration) {
        m_schedule.Restart();
        m_scheduleGeneration = generation;
    }
    if (m_bOpening) {
        WaitForRender(kNoDeadline, generation, WakeOn::Signal);
        return;
    }
    UpdateRenderState(callback);
    // Released or quit from inside a callback: none follows in this step.
    if (!IsRunning()) return;
    PendingPicture pending;
    {
        ScopedLock picture(&m_pictureLock);
        // The media may have been closed or be opening meanwhile.
        if (!m_times.HasEnd() || m_bOpening) return;
        pending = ConvertNext(generation);
    }
    if (!pending.converted) {
        if (pending.awaitsSound)
            WaitForSound(pending.retryAt, generation);
        else
            WaitForRender(pending.retryAt, generation, WakeOn::Signal);
        return;
    }
    if (pending.repeat) {
        // Shown again at once, then the slow cadence.
        Present(callback, pending);
        const bool pictures = HasVideo() && !m_video.IsStillImage();
        const RepeatPacing in{m_video.GetFrameInterval(), m_state, m_video.FramesSinceFlush(), pictures};
        WaitForRender(NowMicros() + RepeatWait(in), generation);
        return;
    }
    const uint64_t due = AwaitPictureMoment(pending);
    if (due == 0) return;
    if (Present(callback, pending)) m_schedule.Shown(pending.time, due);
}

// Converts the next picture, or the last one again when nothing new plays.
MediaGraph::PendingPicture MediaGraph::ConvertNext(uint32_t generation) {
    PendingPicture pending;
    pending.generation = generation;
    const GraphState state = m_state;
    const bool playing = (state == Playing || state == Seeking) && HasVideo();
    // A still picture (a cover beside the sound) has no next picture to wait
    // for: it goes again at the slow cadence, as for a file without video.
    const bool still = m_video.IsStillImage();
    // Playing, a picture already shown and none new: nothing to convert
    // (each picture goes to the host once).
    const int queued = m_video.QueuedFrames();
    if (playing && !still && queued == 0 && m_video.LastFrame() && m_schedule.ShownAny()) {
        AwaitNextPicture(pending);
        return pending;
    }
    const RenderedPicture rendered = m_video.RenderNextFrame(!playing);
    // A picture taken makes room for the graph thread's next one.
    if (playing && queued > 0) m_wake.Signal();
    if (rendered.time) m_times.SetFromPicture(m_times.PictureTime(*rendered.time));
    if (!rendered.picture || !m_video.GetHeader()) {
        pending.retryAt = NowMicros() + kConvertRetryUs;
        return pending;
    }
    pending.converted = true;
    pending.frame = rendered.picture;
    // Paused or stopped, without video, or before any picture could be
    // converted: the picture (or the empty one) goes at the slow cadence.
    pending.repeat = !playing || still || !m_video.LastFrame();
    if (pending.repeat) {
        m_schedule.Restart();
        return pending;
    }
    pending.time = rendered.time ? m_times.PictureTime(*rendered.time)
                                 : m_schedule.NextUntimed(m_video.GetFrameInterval());
    return pending;
}

// What the step without a picture waits for. The graph thread signals the
// next picture and the codec's end; once no picture is to come, the end test
// changes by itself when the last picture's interval ends and then when the
// sound has all been heard, which the sound output's pulls tell.
void MediaGraph::AwaitNextPicture(PendingPicture& pending) {
    if (!m_video.CodecEnded() || m_video.QueuedFrames() != 0) return;
    const uint64_t ends = m_schedule.LastShownEnds(m_video.GetFrameInterval());
    if (NowMicros() < ends) {
        pending.retryAt = ends;
        return;
    }
    const std::optional<double> heard = RefreshSoundClock();
    if (SoundDone(heard)) {
        pending.retryAt = NowMicros();
        return;
    }
    // The pulls come a quarter of the output apart (a quarter of a second
    // at 8 kHz mono): the last sound is due when the time heard has run on
    // to its end.
    pending.awaitsSound = true;
    if (heard && m_hasSoundEnd && m_soundEnd > *heard)
        pending.retryAt = NowMicros() + static_cast<uint64_t>((m_soundEnd - *heard) * 1e6) + 1000;
}

// Waits until the picture's moment; 0 when it is not to be shown (dropped as
// too late, or the engine moved on meanwhile), else the moment.
uint64_t MediaGraph::AwaitPictureMoment(const PendingPicture& pending) {
    const double interval = m_video.GetFrameInterval();
    for (;;) {
        const uint64_t now = NowMicros();
        const bool mayDrop = m_video.QueuedFrames() > 0;
        const PicturePlan plan = m_schedule.Plan(pending.time, interval, now, SoundForPictures(), mayDrop);
        if (plan.kind == PicturePlan::Drop) {
            ++m_droppedPictures;
            return 0;
        }
        if (plan.kind == PicturePlan::Show) return WaitForRender(plan.due, pending.generation) ? plan.due : 0;
        // Held until its sound is heard, which a pull of PCM may bring. The
        // output does not tell when its cursor reaches that sound, so the
        // picture asks again within half an interval too: it starts at most
        // that late, and the ones after it are not dropped for it.
        const uint64_t again = std::min(plan.due, now + static_cast<uint64_t>(interval / 2));
        if (!WaitForSound(again, pending.generation)) return 0;
    }
}

// Waits until deadline, or until any signal with WakeOn::Signal; false as
// soon as the engine stops, the state changes or the media moves (an open,
// a seek, a close), all of which are signalled.
bool MediaGraph::WaitForRender(uint64_t deadline, uint32_t generation, WakeOn wakeOn) {
    const GraphState state = m_state;
    for (bool woken = false;; woken = true) {
        if (!IsRunning() || m_state != state || m_times.Generation() != generation) return false;
        if (deadline <= NowMicros() || (woken && wakeOn == WakeOn::Signal)) return true;
        m_renderWake.WaitUntil(deadline);
    }
}

// As WaitForRender with WakeOn::Signal, the sound output's pulls signalling
// too: the time heard may have moved.
bool MediaGraph::WaitForSound(uint64_t deadline, uint32_t generation) {
    m_renderAwaitsSound = true;
    const bool waited = WaitForRender(deadline, generation, WakeOn::Signal);
    m_renderAwaitsSound = false;
    return waited;
}

// Hands the converted picture over, unless the media changed since.
bool MediaGraph::Present(IMediaGraphCallback* callback, const PendingPicture& pending) {
    if (!m_times.HasEnd() || m_times.Generation() != pending.generation || !pending.frame) return false;
    RefreshSoundClock();
    const double position = m_times.Position();
    callback->OnPosition(position, m_times.EndTime());
    if (!IsRunning()) return true;
    ScopedLock picture(&m_pictureLock);
    // The host may have waited inside OnPosition for an open, a seek or a
    // close, after which this picture is not the one to show.
    if (!m_times.HasEnd() || m_times.Generation() != pending.generation) return false;
    BITMAPINFOHEADER* header = m_video.GetHeader();
    if (!header) return false;
    uint8_t* pixels = m_video.LastFrame() ? pending.frame->data[0] : nullptr;
    callback->OnVideoFrame(HasVideo() ? header : nullptr, pixels, static_cast<int>(header->biSizeImage), position);
    return true;
}

void MediaGraph::UpdateRenderState(IMediaGraphCallback* callback) {
    ScopedLock lock(&m_cmdLock);
    // Width before height: the graph thread writes them the other way round.
    int width = m_video.SourceWidth();
    int height = m_video.SourceHeight();
    if (width != 0 && width != m_lastWidth) {
        m_lastWidth = width;
        callback->OnVideoSize(width, height);
    }
    if (m_state == Playing && AtEnd()) {
        // Under the sound lock: no reader of the heard time moves the clocks
        // once they stand at the end.
        ScopedLock sound(&m_soundLock);
        GraphState playing = Playing;
        if (m_state.compare_exchange_strong(playing, Stopped)) {
            m_times.Finish(PresentedEnd());
            SoundFollowsState();
        }
        return;
    }
    width = m_video.OutputWidth();
    height = m_video.OutputHeight();
    if (width != 0 && callback->GetTargetSize(&width, &height)) m_video.SetOutputSize(width, height);
}

// The end is when everything was presented: the last picture shown for its
// interval (or none to come) and the last sound heard, whichever stream is
// longer. The stated durations play no part.
bool MediaGraph::AtEnd() {
    bool videoDone = true;
    if (m_video.GetStreamIndex() != -1) {
        videoDone = m_video.CodecEnded() && m_video.QueuedFrames() == 0 &&
                    (!m_schedule.ShownAny() ||
                     static_cast<int64_t>(NowMicros() - m_schedule.LastShownEnds(m_video.GetFrameInterval())) >= 0);
    }
    return videoDone && SoundDone(RefreshSoundClock());
}

// What was presented up to the end, from the media's start; 0 when nothing
// timed was.
double MediaGraph::PresentedEnd() {
    double end = m_schedule.LastShownMediaEnd(m_video.GetFrameInterval());
    if (m_hasSoundEnd && m_soundEnd > end) end = m_soundEnd;
    return end;
}

// The sound has been heard to its end, or there is none to hear: no stream,
// no output, or a codec with nothing more to give whose last PCM the output
// has played.
bool MediaGraph::SoundDone(const std::optional<double>& heard) {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (m_audio.GetStreamIndex() == -1 || !renderer || !renderer->IsPlaying()) return true;
    if (!m_audio.CodecEnded() || m_audio.GetQueuedBytes() != 0) return false;
    return !m_hasSoundEnd || (heard && *heard >= m_soundEnd);
}

SoundNow MediaGraph::SoundForPictures() {
    const std::optional<double> heard = RefreshSoundClock();
    if (SoundDone(heard)) return {std::nullopt, false};
    return {heard, m_state == Playing};
}

// The clock follows the sound heard while playing; paused, stopped or at
// the end it holds where it stands (the sound still in the output when a
// pause came is heard, but the position waits for the next Play).
std::optional<double> MediaGraph::RefreshSoundClock() {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (!renderer || m_audio.GetStreamIndex() == -1) return std::nullopt;
    ScopedLock hold(&m_soundLock);
    const std::optional<double> heard = renderer->HeardTime();
    if (heard && m_state == Playing) m_times.SetFromSound(*heard);
    return heard;
}

void MediaGraph::RestartSoundClock() {
    ScopedLock hold(&m_soundLock);
    m_hasSoundEnd = false;
    m_soundEnd = 0.0;
    AudioRenderer* renderer = m_pAudioRenderer;
    if (renderer) renderer->DropTimes();
}

int MediaGraph::ReadAudio(uint8_t* buf, int len) {
    AudioStamp ignored;
    return ReadTimedAudio(buf, len, &ignored);
}

// The stamp tells the output the media time of what it is given, from which
// it tells the time heard (HeardTime). Silence after the sound is timed at
// the sound's end, so the clock stands there once it has all been heard;
// silence while not playing has no time, so the clock holds.
int MediaGraph::ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) {
    *stamp = AudioStamp{};
    if (!buf || len <= 0) return -1;
    ScopedLock hold(&m_soundLock);
    // Silence all of it: the output waits for sound to start with.
    if (m_state != Playing) {
        std::memset(buf, 0, static_cast<size_t>(len));
        return len;
    }
    // The sound goes on from where it ended, or starts at the start or the
    // seek's target: sound that begins later is preceded by silence, so the
    // clock runs from there and the pictures before it are shown on time.
    const double from = m_hasSoundEnd ? m_soundEnd.load() : m_times.Floor();
    const PcmRead read = m_audio.ReadPcm(buf, len, m_times.SoundStreamTime(from));
    SoundPulled();
    const int result = read.silentBytes;
    // No stream open (a file without sound after one with it): silence, not
    // whatever the buffer region held before.
    if (result < 0 || m_bMute) std::memset(buf, 0, static_cast<size_t>(len));
    if (result < 0) return result;
    const int soundBytes = len - result;
    const uint32_t bytesPerSecond = read.bytesPerSecond;
    if (read.start && soundBytes > 0 && bytesPerSecond > 0) {
        const double start = m_times.SoundTime(*read.start);
        *stamp = AudioStamp{true, start, soundBytes};
        m_soundEnd = start + static_cast<double>(soundBytes) / bytesPerSecond;
        m_hasSoundEnd = true;
    } else if (soundBytes == 0 && m_hasSoundEnd) {
        *stamp = AudioStamp{true, m_soundEnd, 0};
    }
    return result;
}

// The pull made room in the PCM queue, and may have moved the time heard.
void MediaGraph::SoundPulled() {
    m_wake.Signal();
    if (m_renderAwaitsSound) m_renderWake.Signal();
}
