#include "session.h"

#include <algorithm>

#include "open_failure.h"
#include "torvane_media_graph.h"

namespace {

// How close to its end a stopped engine must stand for playback to count as
// finished; the engine itself stops within 0.1 s of the end.
constexpr double kEndSlack = 0.1;

}  // namespace

Session::Session(PlayerCallback& callback, const Options& options)
    : m_callback(callback), m_options(options), m_volume(options.volume.value_or(100)) {}

Session::~Session() {
    if (m_pGraph) m_pGraph->Release();
}

void Session::Fail(const std::string& reason) { m_failure = "cannot play " + m_options.file + ": " + reason; }

bool Session::Open() {
    m_pGraph = CreateMediaGraph();
    if (!m_pGraph) {
        Fail("the player is out of memory");
        return false;
    }
    m_pGraph->Init(&m_callback);
    const int queued = m_pGraph->OpenFile(m_options.file.c_str());
    if (queued < 0) {
        Fail(OpenFileFailure(queued, m_options.file));
        return false;
    }
    return true;
}

void Session::StartPlaying() {
    m_bStarted = true;
    // Every open resets the engine's mute flag, and its sound output exists
    // only from the open on, so the volume is set now.
    ApplyVolume();
    if (m_options.start > 0) m_pGraph->Seek(m_options.start);
}

Session::Outcome Session::Poll() {
    if (!m_failure.empty()) return Outcome::Failed;
    const std::optional<int> opened = m_callback.OpenResult();
    if (!opened) return Outcome::Opening;
    if (*opened <= 0) {
        Fail(OpenedFailure(*opened));
        return Outcome::Failed;
    }
    if (!m_bStarted) StartPlaying();
    const GraphState state = m_pGraph->GetState();
    if (state == Stopped) {
        // Nothing but the end stops the player's engine; at the end the
        // engine sets its clock to the end time. (Before the first Play the
        // clock stands at 0. A start past the end may be over before a
        // poll sees the engine playing.)
        double position = 0, duration = 0;
        m_pGraph->GetTimes(&position, &duration);
        if (position >= std::max(duration, m_callback.End()) - kEndSlack) return Outcome::Ended;
    }
    return Outcome::Running;
}

Status Session::Current() const {
    Status status;
    status.volume = m_volume;
    status.muted = m_bMuted;
    if (!m_pGraph) return status;
    status.state = m_pGraph->GetState();
    double clock = 0, duration = 0;
    m_pGraph->GetTimes(&clock, &duration);
    // The engine's own clock is the sound's; the render thread's report
    // also covers files without sound.
    status.position = std::max(clock, m_callback.HasPosition() ? m_callback.Position() : 0.0);
    status.duration = std::max(duration, m_callback.End());
    return status;
}

void Session::TogglePause() {
    if (!m_bStarted) return;
    const GraphState state = m_pGraph->GetState();
    if (state == Playing || state == Seeking) {
        m_pGraph->Pause();
    } else {
        m_pGraph->Play();
    }
}

void Session::SeekBy(double seconds) {
    if (!m_bStarted) return;
    m_pGraph->Seek(std::max(0.0, Current().position + seconds));
}

void Session::ApplyVolume() { m_pGraph->SetVolume(m_volume, &m_bMuted); }

void Session::ChangeVolume(int step) {
    m_volume = std::clamp(m_volume + step, 0, 100);
    if (m_bStarted) ApplyVolume();
}

void Session::ToggleMute() {
    m_bMuted = !m_bMuted;
    if (m_bStarted) m_pGraph->SetVolume(-1, &m_bMuted);
}
