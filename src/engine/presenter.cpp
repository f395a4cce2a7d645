#include "engine/presenter.h"

#include <algorithm>

#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "platform/thread_id.h"

namespace {
// A picture that could not be converted for want of memory is tried again
// this soon.
constexpr uint64_t kConvertRetryUs = 10000;
// The longest a picture held for its first sound goes without asking again.
constexpr uint64_t kHeldAskUs = 4000;
}  // namespace

void Presenter::Start() {
    if (!m_thread.Held()) m_thread.Start(&Presenter::Static_Thread, this);
}

void Presenter::Join() { JoinEngineThread(m_thread); }

bool Presenter::OnThread() const { return platform::CurrentThreadId() == m_threadId; }

bool Presenter::HasVideo() const {
    if (m_shared.video.GetStreamIndex() == -1) return false;
    const PlaybackState& playback = m_shared.playback;
    return playback.Duration() > kTenth || m_shared.video.QueuedFrames() != 0 ||
           (playback.MediaOpen() && !playback.StatesLength());
}

uint32_t Presenter::Static_Thread(void* arg) {
    if (!arg) return 0;
    auto* presenter = static_cast<Presenter*>(arg);
    presenter->m_threadId = platform::CurrentThreadId();
    presenter->m_shared.time.ThreadBegins();
    presenter->Run();
    presenter->m_exit.ThreadEnded(presenter->m_thread);
    return 0;
}

void Presenter::Run() {
    while (Running()) {
        IMediaGraphCallback* callback = m_shared.callback;
        if (!callback || !m_shared.playback.MediaOpen()) {
            // Init and the commands signal what would change that.
            m_shared.presentWake.WaitUntil(kNoDeadline);
            continue;
        }
        Step(callback);
    }
    if (m_droppedPictures != 0)
        TraceDebug("%s: %llu pictures dropped as too late\n", "MediaGraph::VideoRenderThread",
                   static_cast<unsigned long long>(m_droppedPictures));
    TraceDebug("%s:%d\n", "MediaGraph::VideoRenderThread", 635);
}

// The header and pixels handed to OnVideoFrame are the video decoder's own,
// and the read loop rebuilds the decoder (Reset, Open) at every open and
// close. Both sides hold the picture lock for that: this thread while it
// converts, while the host holds the picture in OnVideoFrame and while it
// answers OnVideoSize and GetTargetSize, the read loop around every rebuild.
// So the picture stays whole for the host's call without a copy. No engine
// lock is held during OnPosition, and only the picture lock during the
// others; no host operation takes it and seeks, pauses and plays do not
// need it (a seek only flushes the queue and keeps the buffer). So a host
// may post any command from inside a callback, and may wait for a seek, a
// pause or a play to be carried out inside any of them, and for an open
// inside OnPosition; an open cannot finish while the host holds the picture
// lock, so a wait for one inside the others never ends. The wait for the
// picture's moment holds no lock; a picture converted before an open, seek
// or close (the playback generation) is not handed over after it.
void Presenter::Step(IMediaGraphCallback* callback) {
    const uint32_t generation = m_shared.playback.Generation();
    if (generation != m_scheduleGeneration) {
        m_schedule.Restart();
        m_scheduleGeneration = generation;
    }
    if (m_shared.opening) {
        WaitFor(kNoDeadline, generation, WakeOn::Signal);
        return;
    }
    ReportSizes(callback);
    // Released or quit from inside a callback: none follows in this step.
    if (!Running()) return;
    PendingPicture pending;
    {
        ScopedLock picture(&m_shared.pictureLock);
        // The media may have been closed or be opening meanwhile.
        if (!m_shared.playback.MediaOpen() || m_shared.opening) return;
        pending = ConvertNext(generation);
    }
    if (!pending.converted) {
        if (pending.awaitsSound)
            WaitForSound(pending.retryAt, generation);
        else
            WaitFor(pending.retryAt, generation, WakeOn::Signal);
        return;
    }
    if (pending.repeat) {
        // Shown again at once, then the slow cadence.
        Present(callback, pending);
        const bool pictures = HasVideo() && !m_shared.video.IsStillImage();
        const RepeatPacing in{m_shared.video.GetFrameInterval(), m_shared.playback.State(),
                              m_shared.video.FramesSinceFlush(), pictures};
        WaitFor(Now() + RepeatWait(in), generation);
        return;
    }
    const uint64_t due = AwaitPictureMoment(pending);
    if (due == 0) return;
    if (Present(callback, pending)) m_schedule.Shown(pending.time, due);
}

// Converts the next picture, or the last one again when nothing new plays;
// a new picture after the first is only planned here, and converted once it
// is known to be shown.
Presenter::PendingPicture Presenter::ConvertNext(uint32_t generation) {
    VideoDecoder& video = m_shared.video;
    PlaybackState& playback = m_shared.playback;
    PendingPicture pending;
    pending.generation = generation;
    const GraphState state = playback.State();
    const bool playing = (state == Playing || state == Seeking) && HasVideo();
    // A still picture (a cover beside the sound) has no next picture to wait
    // for: it goes again at the slow cadence, as for a file without video.
    const bool still = video.IsStillImage();
    // Playing, a picture already shown and none new: nothing to convert
    // (each picture goes to the host once).
    const int queued = video.QueuedFrames();
    if (playing && !still && queued == 0 && video.LastFrame() && m_schedule.ShownAny()) {
        AwaitNextPicture(pending);
        return pending;
    }
    if (playing && !still && queued > 0 && video.LastFrame()) {
        PlanNext(pending);
        return pending;
    }
    const uint64_t convertStart = Now();
    const RenderedPicture rendered = video.RenderNextFrame(!playing);
    pending.convertUs = Now() - convertStart;
    // A picture taken makes room for the read loop's next one.
    if (playing && queued > 0) m_shared.readWake.Signal();
    // An untimed picture (a raw stream's) sets the clock once the schedule
    // has given it a time, below.
    if (rendered.time) playback.SetFromPicture(playback.PictureTime(*rendered.time));
    if (!rendered.picture || !video.GetHeader()) {
        pending.retryAt = Now() + kConvertRetryUs;
        return pending;
    }
    pending.converted = true;
    pending.frame = rendered.picture;
    // Paused or stopped, without video, or before any picture could be
    // converted: the picture (or the empty one) goes at the slow cadence.
    pending.repeat = !playing || still || !video.LastFrame();
    if (pending.repeat) {
        m_schedule.Restart();
        return pending;
    }
    if (rendered.time) {
        pending.time = playback.PictureTime(*rendered.time);
    } else {
        pending.time = m_schedule.NextUntimed(video.GetFrameInterval());
        playback.SetFromPicture(pending.time);
    }
    return pending;
}

// The next queued picture, by its time alone; its time moves the clock as
// its conversion would.
void Presenter::PlanNext(PendingPicture& pending) {
    PlaybackState& playback = m_shared.playback;
    const QueuedPicture next = m_shared.video.PeekNextFrame();
    if (!next.queued) {
        // Flushed meanwhile: the step begins again.
        pending.retryAt = Now();
        return;
    }
    pending.converted = true;
    pending.queued = true;
    pending.time = next.time ? playback.PictureTime(*next.time)
                             : m_schedule.NextUntimed(m_shared.video.GetFrameInterval());
    playback.SetFromPicture(pending.time);
}

// Takes the queued picture off the queue, converted when it is to be shown,
// unless the media moved on meanwhile; a conversion teaches what the next
// one costs.
bool Presenter::TakeQueued(PendingPicture& pending, bool show) {
    VideoDecoder& video = m_shared.video;
    ScopedLock picture(&m_shared.pictureLock);
    const PlaybackSnapshot now = m_shared.playback.Snapshot();
    if (!now.open || m_shared.opening || now.generation != pending.generation) return false;
    if (show) {
        const uint64_t start = Now();
        pending.frame = video.RenderNextFrame(false).picture;
        m_conversion.Took(video.OutputWidth(), video.OutputHeight(), Now() - start);
    } else {
        video.SkipNextFrame();
    }
    // A picture taken makes room for the read loop's next one.
    m_shared.readWake.Signal();
    return show && pending.frame && video.GetHeader();
}

// What the step without a picture waits for. The read loop signals the next
// picture and the codec's end; once no picture is to come, the end test
// changes by itself when the last picture's interval ends and then when the
// sound has all been heard, which the sound's pulls tell.
void Presenter::AwaitNextPicture(PendingPicture& pending) {
    VideoDecoder& video = m_shared.video;
    if (!video.CodecEnded() || video.QueuedFrames() != 0) return;
    const uint64_t ends = m_schedule.LastShownEnds(video.GetFrameInterval());
    if (Now() < ends) {
        pending.retryAt = ends;
        return;
    }
    const std::optional<double> heard = m_sound.Heard();
    if (m_sound.Done(heard)) {
        pending.retryAt = Now();
        return;
    }
    // The pulls come a quarter of the output apart: the last sound is due
    // when the time heard has run on to its end, and told a margin after.
    pending.awaitsSound = true;
    const std::optional<double> end = m_sound.End();
    if (!heard || !end) return;
    pending.retryAt = Now() + (*end > *heard ? static_cast<uint64_t>((*end - *heard) * 1e6) + 1000
                                             : SoundFeed::kEndHeardMarginUs);
}

// Waits until the picture's moment; 0 when it is not to be shown (dropped as
// too late, or the engine moved on meanwhile), else the moment. A queued
// picture is judged by when its conversion would have it ready, and
// converted only when it is shown.
uint64_t Presenter::AwaitPictureMoment(PendingPicture& pending) {
    VideoDecoder& video = m_shared.video;
    const double interval = video.GetFrameInterval();
    for (;;) {
        const uint64_t now = Now();
        // Another picture is waiting behind this one, or none is to come.
        const int behind = video.QueuedFrames() - (pending.queued ? 1 : 0);
        const bool mayDrop = behind > 0 || (pending.queued && video.CodecEnded());
        PictureWork work;
        if (pending.queued)
            work.remainingUs = m_conversion.At(video.OutputWidth(), video.OutputHeight());
        else
            work.spentUs = pending.convertUs;
        const PicturePlan plan = m_schedule.Plan(pending.time, interval, now, m_sound.ForPictures(), mayDrop, work);
        if (plan.kind == PicturePlan::Drop) {
            ++m_droppedPictures;
            if (pending.queued) TakeQueued(pending, false);
            return 0;
        }
        if (plan.kind == PicturePlan::Show) {
            if (pending.queued && !TakeQueued(pending, true)) return 0;
            return WaitFor(plan.due, pending.generation) ? plan.due : 0;
        }
        // Held until its sound is heard, which a pull of PCM may bring. The
        // output does not tell when its cursor reaches that sound, so the
        // picture asks again within half an interval, and within 4 ms, too:
        // it starts at most that late behind its sound (a hold lasts only
        // until the first sound is heard), and the ones after it are not
        // dropped for it.
        const uint64_t ask = std::min<uint64_t>(static_cast<uint64_t>(interval / 2), kHeldAskUs);
        const uint64_t again = std::min(plan.due, now + ask);
        if (!WaitForSound(again, pending.generation)) return 0;
    }
}

// Waits until deadline, or until any signal with WakeOn::Signal; false as
// soon as the engine stops, the state changes or the media moves (an open,
// a seek, a close), all of which are signalled.
bool Presenter::WaitFor(uint64_t deadline, uint32_t generation, WakeOn wakeOn) {
    const GraphState state = m_shared.playback.State();
    for (bool woken = false;; woken = true) {
        const PlaybackSnapshot now = m_shared.playback.Snapshot();
        if (!Running() || now.state != state || now.generation != generation) return false;
        if (deadline <= Now() || (woken && wakeOn == WakeOn::Signal)) return true;
        m_shared.presentWake.WaitUntil(deadline);
    }
}

// As WaitFor with WakeOn::Signal, the sound's pulls signalling too: the time
// heard may have moved.
bool Presenter::WaitForSound(uint64_t deadline, uint32_t generation) {
    m_sound.SetAwaited(true);
    const bool waited = WaitFor(deadline, generation, WakeOn::Signal);
    m_sound.SetAwaited(false);
    return waited;
}

// Hands the converted picture over, unless the media changed since.
bool Presenter::Present(IMediaGraphCallback* callback, const PendingPicture& pending) {
    if (!pending.frame) return false;
    m_sound.Heard();
    const PlaybackSnapshot now = m_shared.playback.Snapshot();
    if (!now.open || now.generation != pending.generation) return false;
    callback->OnPosition(now.position, now.endTime);
    if (!Running()) return true;
    ScopedLock picture(&m_shared.pictureLock);
    // The host may have waited inside OnPosition for an open, a seek or a
    // close, after which this picture is not the one to show.
    const PlaybackSnapshot held = m_shared.playback.Snapshot();
    if (!held.open || held.generation != pending.generation) return false;
    BITMAPINFOHEADER* header = m_shared.video.GetHeader();
    if (!header) return false;
    uint8_t* pixels = m_shared.video.LastFrame() ? pending.frame->data[0] : nullptr;
    callback->OnVideoFrame(HasVideo() ? header : nullptr, pixels, static_cast<int>(header->biSizeImage),
                           now.position);
    return true;
}

// The size once per media, the end when everything was presented, and the
// host's target size for the pictures to come.
void Presenter::ReportSizes(IMediaGraphCallback* callback) {
    VideoDecoder& video = m_shared.video;
    {
        ScopedLock picture(&m_shared.pictureLock);
        const int width = video.SourceWidth();
        if (width != 0 && width != m_lastWidth) {
            m_lastWidth = width;
            callback->OnVideoSize(width, video.SourceHeight());
        }
    }
    if (m_shared.playback.State() == Playing && AtEnd()) {
        if (m_shared.playback.Finish(PresentedEnd())) m_sound.FollowState();
        return;
    }
    ScopedLock picture(&m_shared.pictureLock);
    int width = video.OutputWidth();
    int height = video.OutputHeight();
    if (width != 0 && callback->GetTargetSize(&width, &height)) video.SetOutputSize(width, height);
}

// The end is when everything was presented: the last picture shown for its
// interval (or none to come) and the last sound heard, whichever stream is
// longer. The stated durations play no part.
bool Presenter::AtEnd() {
    VideoDecoder& video = m_shared.video;
    bool videoDone = true;
    if (video.GetStreamIndex() != -1) {
        videoDone = video.CodecEnded() && video.QueuedFrames() == 0 &&
                    (!m_schedule.ShownAny() ||
                     static_cast<int64_t>(Now() - m_schedule.LastShownEnds(video.GetFrameInterval())) >= 0);
    }
    return videoDone && m_sound.Done(m_sound.Heard());
}

// What was presented up to the end, from the media's start; 0 when nothing
// timed was.
double Presenter::PresentedEnd() {
    const double pictures = m_schedule.LastShownMediaEnd(m_shared.video.GetFrameInterval());
    const std::optional<double> sound = m_sound.End();
    return sound && *sound > pictures ? *sound : pictures;
}
