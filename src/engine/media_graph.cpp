#include "engine/media_graph.h"

#include <cstring>
#include <new>

#include "api/media_results.h"
#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "platform/thread_id.h"
#include "source/real_file_source.h"

MediaGraph::MediaGraph(platform::TimeSource& time) : m_shared(time) { m_shared.video.SetThreaded(true); }

void MediaGraph::Init(IMediaGraphCallback* callback) {
    m_shared.callback = callback;
    m_shared.presentWake.Signal();
    m_sound.MakeOutput();
    m_readLoop.Start();
    m_presenter.Start();
}

int MediaGraph::OpenFile(const char* path) {
    if (!path) return kOpenFileNoPath;
    RealFileSource* source = new (std::nothrow) RealFileSource;
    if (!source) return kOpenFileNoMemory;
    if (source->Open(path, static_cast<int>(std::strlen(path))) < 0) {
        source->Release();
        return kOpenFileCannotOpen;
    }
    const int result = OpenSource(source, m_shared.callback);
    // Not queued, so still ours to give back.
    if (result < 0) source->Release();
    return result;
}

int MediaGraph::OpenSource(IMediaSource* source, IMediaGraphCallback* callback) {
    if (!source) return kNotQueued;
    std::unique_ptr<GraphCommand> command(new (std::nothrow) GraphCommand{callback, OpenCommand{}});
    if (!command) return kNotQueued;
    SourceRef& held = std::get<OpenCommand>(command->action).source;
    held.reset(source);
    // What is open or opening is closed for this one: stop it waiting now.
    m_readLoop.CancelInput();
    const int result = m_commands.Post(command);
    // Not queued: the source stays the caller's.
    if (result < 0) held.release();
    return result;
}

void MediaGraph::Close(int cookie) {
    m_readLoop.CancelOpen();
    m_commands.Post(nullptr, StopCommand{});
    IMediaGraphCallback* callback = m_shared.callback;
    if (callback && cookie != 0) callback->OnClosed(cookie);
}

GraphState MediaGraph::GetState() { return m_shared.playback.State(); }

void MediaGraph::GetTimes(double* position, double* duration) {
    // The position runs with the sound heard even while no picture comes
    // (video that starts late, or one picture a second).
    m_sound.Heard();
    const PlaybackSnapshot now = m_shared.playback.Snapshot();
    if (position) *position = now.position;
    if (duration) *duration = now.duration;
}

int MediaGraph::Play() { return m_commands.Post(m_shared.callback, PlayCommand{}); }

int MediaGraph::Pause() { return m_commands.Post(m_shared.callback, PauseCommand{}); }

int MediaGraph::Stop() { return m_commands.Post(m_shared.callback, StopCommand{}); }

int MediaGraph::Seek(double seconds) {
    // Written so that NaN counts as below the minimum too; the upper bound
    // keeps the whole seconds and their microseconds inside 64 bits.
    if (!(seconds >= kSeekMinimum)) seconds = 0.0;
    if (seconds > kSeekMaximum) seconds = kSeekMaximum;
    return m_commands.Post(m_shared.callback, SeekCommand{static_cast<int64_t>(seconds)});
}

void MediaGraph::SetVolume(int volume, bool* mute) {
    if (!m_sound.HasOutput()) return;
    m_sound.SetMute(mute ? *mute : false);
    if (volume != -1) m_sound.SetVolume(volume);
}

void MediaGraph::GetVolume(int* volume) { m_sound.GetVolume(volume); }

bool MediaGraph::HasVideo() { return m_presenter.HasVideo(); }

bool MediaGraph::IsRunning() { return !m_shared.quit; }

void MediaGraph::RequestQuit() {
    AskThreadsToEnd();
    IMediaGraphCallback* callback = m_shared.callback;
    if (callback) callback->OnQuit();
}

void MediaGraph::Release() {
    if (OnEngineThread()) {
        // Waiting here would be waiting for this very thread. Both threads
        // stop at their next turn, and this one, once the callback that
        // called Release has returned, joins the other, closes the media and
        // frees the engine (ThreadEnded).
        TraceDebug("%s: called on an engine thread; the engine is freed when its threads end\n",
                   "MediaGraph::Release");
        m_releasingThreadId = platform::CurrentThreadId();
        AskThreadsToEnd();
        return;
    }
    StopThreads();
    m_readLoop.CloseMedia();
    delete this;
}

// The last thing an engine thread does: nothing, unless Release was called
// on it. Then it lets go of its own handle (it cannot wait for itself) and
// does what Release does; the engine is gone when this returns.
void MediaGraph::ThreadEnded(OwnedThread& thread) {
    if (m_releasingThreadId != platform::CurrentThreadId()) return;
    thread.Close();
    StopThreads();
    m_readLoop.CloseMedia();
    delete this;
}

int MediaGraph::GetMediaType() {
    VideoDecoder& video = m_shared.video;
    const bool pictures = video.GetStreamIndex() != -1 && !video.IsStillImage();
    const bool sound = m_shared.audio.GetStreamIndex() != -1;
    return (pictures ? 1 : 0) | (sound ? 2 : 0);
}

// Whatever each thread waits for, it sees the quit at once.
void MediaGraph::AskThreadsToEnd() {
    m_shared.quit = true;
    m_shared.readWake.Signal();
    m_shared.presentWake.Signal();
}

void MediaGraph::StopThreads() {
    AskThreadsToEnd();
    m_presenter.Join();
    m_readLoop.Join();
}
