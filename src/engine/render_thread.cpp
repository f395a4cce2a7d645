// The render thread: one picture per step, paced against the clocks, with
// the size report, the end test and the host's target size on the way.
#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "engine/frame_pacing.h"
#include "engine/media_graph.h"

namespace {
constexpr int64_t kIdleStepUs = 10000;
}  // namespace

uint32_t MediaGraph::Static_VideoRenderThread(void* engine) {
    if (!engine) return 0;
    return static_cast<uint32_t>(static_cast<MediaGraph*>(engine)->VideoRenderThread());
}

int MediaGraph::VideoRenderThread() {
    uint64_t lastTick = NowMicros();
    while (IsRunning()) {
        IMediaGraphCallback* callback = m_pCallback;
        bool reuse = true;
        if (!callback || !m_times.HasEnd() || !RenderStep(callback, &reuse)) {
            SleepMicros(kIdleStepUs);
            continue;
        }
        PaceFrame(&lastTick, reuse);
    }
    TraceDebug("%s:%d\n", "MediaGraph::VideoRenderThread", 635);
    return 0;
}

// The header and pixels handed to OnVideoFrame are the video decoder's own,
// and the graph thread rebuilds the decoder (Reset, Open) at every open and
// close. Both sides hold m_pictureLock for that: this thread from the size
// check to the end of OnVideoFrame, the graph thread around every rebuild.
// So the picture stays whole for the host's call without a copy, while no
// decoder lock and no command lock is held during OnPosition and
// OnVideoFrame. The picture lock comes before the command lock everywhere
// and no host operation takes it, so a host that posts commands (or waits
// for one) from inside a callback cannot deadlock with the graph thread.
// Seeks only flush the queue and keep the buffer, so they need no lock.
bool MediaGraph::RenderStep(IMediaGraphCallback* callback, bool* reuse) {
    ScopedLock picture(&m_pictureLock);
    // The media may have been closed while this thread waited for the lock.
    if (!m_times.HasEnd()) return false;
    UpdateRenderState(callback);
    const GraphState state = m_state;
    *reuse = !((state == Playing || state == Seeking) && HasVideo());
    const RenderedPicture rendered = m_video.RenderNextFrame(*reuse);
    if (rendered.time) m_times.SetFromPicture(*rendered.time);
    AVFrame* frame = rendered.picture;
    BITMAPINFOHEADER* header = m_video.GetHeader();
    if (!frame || !header) return false;
    const double position = m_times.ShownPosition();
    callback->OnPosition(position, m_times.EndTime());
    uint8_t* pixels = m_video.LastFrame() ? frame->data[0] : nullptr;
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
    if (AtEnd()) {
        GraphState playing = Playing;
        if (m_state.compare_exchange_strong(playing, Stopped)) {
            m_times.Finish();
        }
        return;
    }
    width = m_video.OutputWidth();
    height = m_video.OutputHeight();
    if (width != 0 && callback->GetTargetSize(&width, &height)) m_video.SetOutputSize(width, height);
}

// The sound half also waits for the decoded PCM to be played out, so the end
// of a sound is not cut off while its last tenth of a second is queued.
bool MediaGraph::AtEnd() {
    return m_times.AtEnd([this] { return m_audio.GetQueuedBytes() != 0; });
}

void MediaGraph::PaceFrame(uint64_t* lastTick, bool reuse) {
        const FramePacing in{m_video.GetFrameInterval(), reuse,          m_state,
                         HasVideo(),                   m_times.AudioTime(), m_times.VideoTime(),
                         m_video.FramesSinceFlush()};
    ::PaceFrame(in, lastTick, m_clock);
}
