#include "engine/media_graph.h"

#include <cstring>
#include <new>

#include "api/media_results.h"
#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "platform/thread_id.h"
#include "source/real_file_source.h"

MediaGraph::MediaGraph() : m_clock(SystemClock()), m_wake(m_clock), m_renderWake(m_clock) {
    m_video.SetThreaded(true);
}

MediaGraph::~MediaGraph() {
    // The sound output goes first: its feed thread reads the audio decoder.
    delete m_pAudioRenderer.exchange(nullptr);
    // Only left when the close could not run for want of a part; a source is
    // always given back through its own Release, never deleted here.
    if (m_pSource) m_pSource->Release();
    m_pSource = nullptr;
    // Commands that never ran go; an open's gives its source back.
    m_cmdQueue.clear();
}

void MediaGraph::Init(IMediaGraphCallback* callback) {
    m_pCallback = callback;
    m_renderWake.Signal();
    if (!m_pAudioRenderer) {
        auto* renderer = new (std::nothrow) AudioRenderer(this);
        // It plays only while the engine does; each change of state says so.
        if (renderer) renderer->SetPlaying(m_state == Playing);
        m_pAudioRenderer = renderer;
    }
    if (!m_graphThread.Held()) m_graphThread.Start(&MediaGraph::Static_GraphThread, this);
    if (!m_renderThread.Held()) m_renderThread.Start(&MediaGraph::Static_VideoRenderThread, this);
}

int MediaGraph::OpenFile(const char* path) {
    if (!path) return kOpenFileNoPath;
    RealFileSource* source = new (std::nothrow) RealFileSource;
    if (!source) return kOpenFileNoMemory;
    if (source->Open(path, static_cast<int>(std::strlen(path))) < 0) {
        source->Release();
        return kOpenFileCannotOpen;
    }
    const int result = OpenSource(source, m_pCallback);
    // Not queued, so still ours to give back.
    if (result < 0) source->Release();
    return result;
}

int MediaGraph::OpenSource(IMediaSource* source, IMediaGraphCallback* callback) {
    if (!source) return -1;
    std::unique_ptr<GraphCommand> command(new (std::nothrow) GraphCommand{callback, OpenCommand{}});
    if (!command) return -1;
    SourceRef& held = std::get<OpenCommand>(command->action).source;
    held.reset(source);
    // What is open or opening is closed for this one: stop it waiting now.
    m_demux.CancelInput();
    const int result = Enqueue(command);
    // Not queued: the source stays the caller's.
    if (result < 0) held.release();
    return result;
}

void MediaGraph::Close(int cookie) {
    m_demux.CancelOpen();
    PostCommand(nullptr, StopCommand{});
    IMediaGraphCallback* callback = m_pCallback;
    if (callback && cookie != 0) callback->OnClosed(cookie);
}

GraphState MediaGraph::GetState() { return m_state; }

void MediaGraph::GetTimes(double* position, double* duration) {
    // The position runs with the sound heard even while no picture comes
    // (video that starts late, or one picture a second).
    RefreshSoundClock();
    // The end sets the state and then the times under the sound lock: a host
    // that saw the state stopped reads the times the end set.
    ScopedLock sound(&m_soundLock);
    if (position) *position = m_times.Position();
    if (duration) *duration = m_times.Duration();
}

int MediaGraph::Play() { return PostCommand(m_pCallback, PlayCommand{}); }

int MediaGraph::Pause() { return PostCommand(m_pCallback, PauseCommand{}); }

int MediaGraph::Stop() { return PostCommand(m_pCallback, StopCommand{}); }

int MediaGraph::Seek(double seconds) {
    // Written so that NaN counts as below the minimum too; the upper bound
    // keeps the whole seconds and their microseconds inside 64 bits.
    if (!(seconds >= kSeekMinimum)) seconds = 0.0;
    if (seconds > kSeekMaximum) seconds = kSeekMaximum;
    return PostCommand(m_pCallback, SeekCommand{static_cast<int64_t>(seconds)});
}

void MediaGraph::SetVolume(int volume, bool* mute) {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (!renderer) return;
    m_bMute = mute ? *mute : false;
    if (volume != -1) renderer->SetVolume(volume);
}

void MediaGraph::GetVolume(int* volume) {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (renderer) renderer->GetVolume(volume);
}

bool MediaGraph::HasVideo() {
    if (m_video.GetStreamIndex() == -1) return false;
    return m_times.Duration() > kTenth || m_video.QueuedFrames() != 0;
}

bool MediaGraph::IsRunning() { return !m_bQuit; }

void MediaGraph::RequestQuit() {
    AskThreadsToEnd();
    IMediaGraphCallback* callback = m_pCallback;
    if (callback) callback->OnQuit();
}

void MediaGraph::Release() {
    if (OnEngineThread()) {
        // Waiting here would be waiting for this very thread. Both threads
        // stop at their next turn, and this one, once the callback that
        // called Release has returned, joins the other, closes the media and
        // frees the engine (FinishReleaseOnExit).
        TraceDebug("%s: called on an engine thread; the engine is freed when its threads end\n",
                   "MediaGraph::Release");
        m_releasingThreadId = platform::CurrentThreadId();
        AskThreadsToEnd();
        return;
    }
    StopThreads();
    CloseMedia();
    delete this;
}

bool MediaGraph::OnEngineThread() const {
    const uint32_t self = platform::CurrentThreadId();
    return self == m_graphThreadId || self == m_renderThreadId;
}

// The last thing an engine thread does: nothing, unless Release was called
// on it. Then it lets go of its own handle (it cannot wait for itself) and
// does what Release does; the engine is gone when this returns.
void MediaGraph::FinishReleaseOnExit(MediaGraph* graph, OwnedThread MediaGraph::*own) {
    if (graph->m_releasingThreadId != platform::CurrentThreadId()) return;
    (graph->*own).Close();
    graph->StopThreads();
    graph->CloseMedia();
    delete graph;
}

int MediaGraph::GetMediaType() {
    const bool video = m_video.GetStreamIndex() != -1 && !m_video.IsStillImage();
    const bool audio = m_audio.GetStreamIndex() != -1;
    return (video ? 1 : 0) | (audio ? 2 : 0);
}

namespace {

// Waits the usual 10000 ms; a thread that is still running then is waited
// for until it ends, since what it uses is about to be freed.
void JoinEngineThread(OwnedThread& thread) {
    if (!thread.Held()) return;
    if (!thread.Wait(kJoinTimeoutMs)) {
        TraceDebug("%s: a thread did not end within %u ms; waiting for it\n", "MediaGraph::StopThreads",
                   kJoinTimeoutMs);
        thread.Wait(platform::kInfinite);
    }
    thread.Close();
}

}  // namespace

// Whatever each thread waits for, it sees the quit at once.
void MediaGraph::AskThreadsToEnd() {
    m_bQuit = true;
    m_wake.Signal();
    m_renderWake.Signal();
}

void MediaGraph::StopThreads() {
    AskThreadsToEnd();
    JoinEngineThread(m_renderThread);
    JoinEngineThread(m_graphThread);
}
