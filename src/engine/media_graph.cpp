#include "engine/media_graph.h"

#include <cstring>
#include <new>

#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "source/real_file_source.h"

MediaGraph::MediaGraph() : m_clock(SystemClock()) {
    m_pCmdLock = new (std::nothrow) CriticalLock;
    m_pVideo = new (std::nothrow) VideoDecoder;
    m_pAudio = new (std::nothrow) AudioDecoder;
    m_pDemux = new (std::nothrow) MediaDemux(this);
}

MediaGraph::~MediaGraph() {
    // The sound output goes first: its feed thread reads the audio decoder.
    delete m_pAudioRenderer.exchange(nullptr);
    // Only left when the close could not run for want of a part; a source is
    // always given back through its own Release, never deleted here.
    if (m_pSource) m_pSource->Release();
    m_pSource = nullptr;
    delete m_pDemux;
    m_pDemux = nullptr;
    delete m_pVideo;
    m_pVideo = nullptr;
    delete m_pAudio;
    m_pAudio = nullptr;
    delete m_pCmdLock;
    m_pCmdLock = nullptr;
    // Commands that never ran are dropped, but an open's source was already
    // the engine's, so it goes back.
    for (const auto& command : m_cmdQueue)
        if (command->code == CmdOpen) reinterpret_cast<IMediaSource*>(command->arg)->Release();
    m_cmdQueue.clear();
}

void MediaGraph::Init(IMediaGraphCallback* callback) {
    m_pCallback = callback;
    if (!m_pAudioRenderer) m_pAudioRenderer = new (std::nothrow) AudioRenderer(this);
    if (!m_graphThread.Held()) m_graphThread.Start(&MediaGraph::Static_GraphThread, this);
    if (!m_renderThread.Held()) m_renderThread.Start(&MediaGraph::Static_VideoRenderThread, this);
}

int MediaGraph::OpenFile(const char* path) {
    if (!path) return -1;
    RealFileSource* source = new (std::nothrow) RealFileSource;
    if (!source) return -2;
    if (source->Open(path, static_cast<int>(std::strlen(path))) < 0) {
        source->Release();
        return -3;
    }
    const int result = OpenSource(source, m_pCallback);
    // Not queued, so still ours to give back.
    if (result < 0) source->Release();
    return result;
}

int MediaGraph::OpenSource(IMediaSource* source, IMediaGraphCallback* callback) {
    if (!source) return -1;
    return PostCommand(CmdOpen, callback, reinterpret_cast<int64_t>(source));
}

void MediaGraph::Close(int cookie) {
    PostCommand(CmdStop, nullptr, 0);
    IMediaGraphCallback* callback = m_pCallback;
    if (callback && cookie != 0) callback->OnClosed(cookie);
}

GraphState MediaGraph::GetState() { return m_state; }

void MediaGraph::GetTimes(double* position, double* duration) {
    if (position) *position = m_audioClock;
    if (duration) *duration = m_duration;
}

int MediaGraph::Play() { return PostCommand(CmdPlay, m_pCallback, 0); }

int MediaGraph::Pause() { return PostCommand(CmdPause, m_pCallback, 0); }

int MediaGraph::Stop() { return PostCommand(CmdStop, m_pCallback, 0); }

int MediaGraph::Seek(double seconds) {
    // Written so that NaN counts as below the minimum too; the upper bound
    // keeps the whole seconds and their microseconds inside 64 bits.
    if (!(seconds >= kSeekMinimum)) seconds = 0.0;
    if (seconds > kSeekMaximum) seconds = kSeekMaximum;
    return PostCommand(CmdSeek, m_pCallback, static_cast<int64_t>(seconds));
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
    if (!m_pVideo || m_pVideo->GetStreamIndex() == -1) return false;
    return m_duration > kTenth || m_pVideo->m_queuedFrames != 0;
}

bool MediaGraph::IsRunning() { return !m_bQuit; }

void MediaGraph::RequestQuit() {
    m_bQuit = true;
    IMediaGraphCallback* callback = m_pCallback;
    if (callback) callback->OnQuit();
}

void MediaGraph::Release() {
    StopThreads();
    CloseMedia();
    delete this;
}

int MediaGraph::GetMediaType() {
    if (!m_pVideo || !m_pAudio) return 0;
    const bool video = m_pVideo->GetStreamIndex() != -1 && !m_pVideo->m_bStillImage;
    const bool audio = m_pAudio->GetStreamIndex() != -1;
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

void MediaGraph::StopThreads() {
    m_bQuit = true;
    JoinEngineThread(m_renderThread);
    JoinEngineThread(m_graphThread);
}
