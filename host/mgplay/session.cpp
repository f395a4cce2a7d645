#include "session.h"

#include <algorithm>
#include <cmath>

#include "result_words.h"
#include "torvane_media_graph.h"

namespace {

// How close to its end a stopped engine must stand for playback to count as
// finished; the engine itself stops within 0.1 s of the end.
constexpr double kEndSlack = 0.1;
constexpr double kSeekStep = 5;       // seconds
constexpr double kLongSeekStep = 60;  // seconds
constexpr int kVolumeStep = 10;       // of 100
// The first picture after a seek comes at the target (the engine seeks to
// whole seconds of it), or within a few frames; when none has come this
// soon (the video ends before the target, say) the player pauses without it.
constexpr double kRepauseWindow = 0.5;  // seconds after the target
constexpr auto kRepauseLimit = std::chrono::seconds(1);
// GetMediaType's bit for pictures that move (a cover picture does not).
constexpr int kMovingPictures = 1;

}  // namespace

Session::Session(PlayerCallback& callback, const Options& options, const std::string& file, Sound& sound,
                 std::function<void()> started)
    : m_callback(callback),
      m_options(options),
      m_file(file),
      m_started(std::move(started)),
      m_sound(sound) {}

Session::~Session() {
    if (m_pGraph) m_pGraph->Release();
}

void Session::Fail(const std::string& reason) { m_failure = "cannot play " + m_file + ": " + reason; }

bool Session::Open() {
    m_pGraph = CreateMediaGraph();
    if (!m_pGraph) {
        Fail(ResultWords(ResultOf::OpenFile, kOpenFileNoMemory));
        return false;
    }
    m_pGraph->Init(&m_callback);
    const int queued = m_pGraph->OpenFile(m_file.c_str());
    if (queued < 0) {
        Fail(ResultWords(ResultOf::OpenFile, queued));
        return false;
    }
    return true;
}

void Session::StartPlaying() {
    m_bStarted = true;
    // Every open resets the engine's mute flag, and its sound output exists
    // only from the open on, so the volume is set now.
    ApplyVolume(m_sound.volume);
    if (m_options.start > 0) SeekTo(m_options.start);
    if (m_started) m_started();
}

Session::Outcome Session::Poll() {
    if (!m_failure.empty()) return Outcome::Failed;
    const std::optional<int> opened = m_callback.OpenResult();
    if (!opened) return Outcome::Opening;
    if (*opened <= 0) {
        Fail(ResultWords(ResultOf::Opened, *opened));
        return Outcome::Failed;
    }
    if (!m_bStarted) StartPlaying();
    if (m_bSoughtPastEnd) return Outcome::Ended;
    if (m_repause) FollowRepause();
    const GraphState state = m_pGraph->GetState();
    if (state == Playing) m_bSeenPlaying = true;
    const Status status = Current();
    if (m_options.length && m_bSeenPlaying && status.position >= m_options.start + *m_options.length) {
        return Outcome::Ended;
    }
    // Nothing but the end stops the player's engine; at the end the engine
    // sets its clock to the end time.
    if (m_bSeenPlaying && state == Stopped && status.position >= status.duration - kEndSlack) return Outcome::Ended;
    return Outcome::Running;
}

Status Session::Current() const {
    Status status;
    status.volume = m_sound.volume;
    status.muted = m_sound.muted;
    if (!m_pGraph) return status;
    status.state = m_repause ? Paused : m_pGraph->GetState();
    double duration = 0;
    m_pGraph->GetTimes(&status.position, &duration);
    status.duration = std::max(duration, m_callback.End());
    if (m_bSoughtPastEnd) {
        status.state = Stopped;
        status.position = status.duration;
    }
    return status;
}

void Session::Do(Action action) {
    switch (action) {
    case Action::TogglePause: TogglePause(); break;
    case Action::SeekBack: SeekBy(-kSeekStep); break;
    case Action::SeekForward: SeekBy(kSeekStep); break;
    case Action::SeekBackLong: SeekBy(-kLongSeekStep); break;
    case Action::SeekForwardLong: SeekBy(kLongSeekStep); break;
    case Action::Restart: SeekTo(0); break;
    case Action::VolumeUp: ChangeVolume(kVolumeStep); break;
    case Action::VolumeDown: ChangeVolume(-kVolumeStep); break;
    case Action::Mute: ToggleMute(); break;
    case Action::Previous:
    case Action::Next:
    case Action::Quit: break;
    }
}

std::optional<Session::Outcome> Session::Ending(Action action) {
    switch (action) {
    case Action::Previous: return Outcome::Previous;
    case Action::Next: return Outcome::Next;
    case Action::Quit: return Outcome::Quit;
    default: return std::nullopt;
    }
}

bool Session::ViewerPaused() const { return m_repause || m_pGraph->GetState() == Paused; }

// Pauses once the target's picture has been handed over, so it is the one
// on screen.
void Session::FollowRepause() {
    const bool came = m_callback.Pictures() != m_repause->pictures;
    const double at = m_callback.LastPicturePosition();
    const bool shown = came && at >= m_repause->from && at <= m_repause->until;
    if (!shown && std::chrono::steady_clock::now() < m_repause->giveUp) return;
    m_pGraph->Pause();
    m_repause.reset();
}

void Session::TogglePause() {
    if (!m_bStarted) return;
    if (m_resumeFrom) {
        // The sound muted since the seek has gone by in the engine; a seek
        // to the same target brings it back.
        const double from = *m_resumeFrom;
        m_resumeFrom.reset();
        m_repause.reset();
        ApplyVolume(-1);
        m_pGraph->Seek(from);
        return;
    }
    const GraphState state = m_pGraph->GetState();
    if (state == Playing || state == Seeking) {
        m_pGraph->Pause();
    } else {
        m_pGraph->Play();
    }
}

void Session::SeekTo(double seconds) {
    if (!m_bStarted) return;
    const double duration = Current().duration;
    // The engine would be left waiting past its end; the file is done.
    if (duration > 0 && seconds >= duration) {
        m_bSoughtPastEnd = true;
        return;
    }
    const bool paused = ViewerPaused();
    const double target = std::max(0.0, seconds);
    if (paused) {
        // The engine plays from a seek, and would be heard until the pause.
        m_resumeFrom = target;
        ApplyVolume(-1);
    }
    m_pGraph->Seek(target);
    // A seek into the last second may end playback before Playing shows.
    m_bSeenPlaying = true;
    if (!paused) return;
    // Sound alone has no picture to wait for: the pause follows at once.
    if ((m_pGraph->GetMediaType() & kMovingPictures) == 0) {
        m_pGraph->Pause();
        m_repause.reset();
        return;
    }
    m_repause = Repause{std::floor(target) - 0.01, target + kRepauseWindow, m_callback.Pictures(),
                        std::chrono::steady_clock::now() + kRepauseLimit};
}

void Session::SeekBy(double seconds) {
    if (m_bStarted) SeekTo(Current().position + seconds);
}

void Session::ApplyVolume(int volume) {
    bool muted = m_sound.muted || m_resumeFrom.has_value();
    m_pGraph->SetVolume(volume, &muted);
}

void Session::ChangeVolume(int step) {
    m_sound.volume = std::clamp(m_sound.volume + step, 0, 100);
    if (m_bStarted) ApplyVolume(m_sound.volume);
}

void Session::ToggleMute() {
    m_sound.muted = !m_sound.muted;
    if (m_bStarted) ApplyVolume(-1);
}
