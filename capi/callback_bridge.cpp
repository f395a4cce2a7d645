#include "callback_bridge.h"

namespace {

thread_local int t_callbackDepth = 0;

// Marks the thread as inside a host's callback while one runs, so that a
// release from there, which would wait for this very thread, is refused.
class InCallback {
public:
    InCallback() { ++t_callbackDepth; }
    ~InCallback() { --t_callbackDepth; }
    InCallback(const InCallback&) = delete;
    InCallback& operator=(const InCallback&) = delete;
};

}  // namespace

bool InsideCallback() { return t_callbackDepth > 0; }

// The state has no notification of its own; each picture is seen at once
// after a command or the end, so it is looked at with each.
void CallbackBridge::ReportState(double position, double end) {
    if (!m_graph) return;
    const int32_t state = m_graph->GetState();
    if (state == m_reportedState) return;
    const int32_t before = m_reportedState;
    m_reportedState = state;
    InCallback inside;
    if (m_callbacks.state) m_callbacks.state(m_callbacks.user, state);
    // At its own end the engine sets the position to the end; a stop asked
    // for leaves it where it was.
    const bool ended = before == TMG_PLAYING && state == TMG_STOPPED && end > 0.0 && position >= end;
    if (ended && m_callbacks.ended) m_callbacks.ended(m_callbacks.user);
}

int CallbackBridge::OnPosition(double position, double end) {
    ReportState(position, end);
    if (!m_callbacks.position) return 0;
    InCallback inside;
    m_callbacks.position(m_callbacks.user, position, end);
    return 0;
}

int CallbackBridge::OnOpened(IMediaSource*, int result) {
    m_open = result > 0;
    --m_opening;
    if (!m_callbacks.opened) return 0;
    InCallback inside;
    m_callbacks.opened(m_callbacks.user, result);
    return 0;
}

int CallbackBridge::OnClosed(int cookie) {
    if (!m_callbacks.closed) return 0;
    InCallback inside;
    m_callbacks.closed(m_callbacks.user, cookie);
    return 0;
}

int CallbackBridge::OnVideoSize(int width, int height) {
    if (!m_callbacks.video_size) return 0;
    InCallback inside;
    m_callbacks.video_size(m_callbacks.user, width, height);
    return 0;
}

bool CallbackBridge::GetTargetSize(int* width, int* height) {
    if (!m_callbacks.target_size || !width || !height) return false;
    InCallback inside;
    int32_t w = *width, h = *height;
    if (!m_callbacks.target_size(m_callbacks.user, &w, &h)) return false;
    *width = w;
    *height = h;
    return true;
}

int CallbackBridge::OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int, double position) {
    // No picture yet, or sound alone: nothing to show.
    if (!header || !pixels || !m_callbacks.picture) return 0;
    InCallback inside;
    m_callbacks.picture(m_callbacks.user, pixels, header->biWidth, header->biHeight, header->biWidth * 3, position);
    return 0;
}
