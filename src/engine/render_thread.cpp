// The render thread: one picture per step, paced against the clocks, with
// the size report, the end test and the host's target size on the way.
#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "engine/frame_pacing.h"
#include "engine/media_graph.h"
#include "platform/thread_id.h"

namespace {
constexpr int64_t kIdleStepUs = 10000;
}  // namespace

uint32_t MediaGraph::Static_VideoRenderThread(void* engine) {
    if (!engine) return 0;
    MediaGraph* graph = static_cast<MediaGraph*>(engine);
    graph->m_renderThreadId = platform::CurrentThreadId();
    const int result = graph->VideoRenderThread();
    FinishReleaseOnExit(graph, &MediaGraph::m_renderThread);
    return static_cast<uint32_t>(result);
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
bool MediaGraph::RenderStep(IMediaGraphCallback* callback, bool* reuse) {
    if (m_bOpening) return false;
    UpdateRenderState(callback);
    // Released or quit from inside a callback: none follows in this step.
    if (!IsRunning()) return true;
    double position;
    AVFrame* frame;  // the decoder's output frame, which lives as long as it
    {
        ScopedLock picture(&m_pictureLock);
        // The media may have been closed or be opening meanwhile.
        if (!m_times.HasEnd() || m_bOpening) return false;
        const GraphState state = m_state;
        *reuse = !((state == Playing || state == Seeking) && HasVideo());
        const RenderedPicture rendered = m_video.RenderNextFrame(*reuse);
        if (rendered.time) m_times.SetFromPicture(*rendered.time);
        frame = rendered.picture;
        if (!frame || !m_video.GetHeader()) return false;
        position = m_times.ShownPosition();
    }
    callback->OnPosition(position, m_times.EndTime());
    if (!IsRunning()) return true;
    ScopedLock picture(&m_pictureLock);
    // Read anew: an open or close meanwhile has rebuilt the picture, which
    // then holds no frame yet.
    BITMAPINFOHEADER* header = m_video.GetHeader();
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
    ::PaceFrame(in, lastTick, m_renderClock);
}
