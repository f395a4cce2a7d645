// The graph thread: carries out one queued command per turn, then keeps the
// decoders fed while playing. Also the sound output's pull of PCM.
#include <cstring>
#include <new>

#include "base/trace_debug.h"
#include "engine/engine_limits.h"
#include "engine/media_graph.h"

namespace {
constexpr int64_t kIdleSleepUs = 100000;
constexpr int64_t kNoPacketSleepUs = 10000;
constexpr int64_t kMicrosPerSecond = 1000000;
}  // namespace

int MediaGraph::PostCommand(int code, IMediaGraphCallback* callback, int64_t arg) {
    std::unique_ptr<GraphCommand> command(new (std::nothrow) GraphCommand{callback, code, arg});
    if (!command) return -1;
    if (!m_pCmdLock) return -1;
    ScopedLock lock(m_pCmdLock);
    try {
        m_cmdQueue.push_back(std::move(command));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(m_cmdQueue.size());
}

uint32_t MediaGraph::Static_GraphThread(void* engine) {
    if (!engine) return 0;
    MediaGraph* graph = static_cast<MediaGraph*>(engine);
    while (graph->IsRunning()) {
        graph->DispatchCommand();
        graph->PumpStep();
    }
    TraceDebug("%s:%d\n", "MediaGraph::Static_GraphThread", 292);
    return 0;
}

void MediaGraph::DispatchCommand() {
    if (!m_pCmdLock) return;
    std::unique_ptr<GraphCommand> command;
    {
        ScopedLock lock(m_pCmdLock);
        if (m_cmdQueue.empty()) return;
        command = std::move(m_cmdQueue.front());
        m_cmdQueue.pop_front();
    }
    switch (command->code) {
    case CmdOpen:
        CarryOutOpen(*command);
        break;
    case CmdPlay:
        m_state = Playing;
        break;
    case CmdPause:
        m_state = Paused;
        break;
    case CmdSeek:
        m_state = Seeking;
        SeekMedia(command->arg);
        m_state = Playing;
        break;
    case CmdStop:
        m_state = Stopped;
        break;
    }
}

void MediaGraph::CarryOutOpen(const GraphCommand& command) {
    IMediaSource* source = reinterpret_cast<IMediaSource*>(command.arg);
    int result;
    {
        // The decoder is rebuilt under the picture lock, so never while the
        // host holds its picture (see render_thread.cpp).
        ScopedLock picture(&m_pictureLock);
        if (m_pVideo) m_pVideo->Reset(false);
        result = OpenMedia(source);
        if (result <= 0) {
            // A failed open may have got far enough to read through the
            // source; close it all before the source is given back below.
            if (m_pSource == source) m_pSource = nullptr;
            CloseMedia();
        }
    }
    IMediaGraphCallback* callback = command.pCallback;
    if (callback) callback->OnOpened(source, result);
    IMediaGraphCallback* engineCallback = m_pCallback;
    if (engineCallback && engineCallback != callback) engineCallback->OnOpened(source, result);
    if (result <= 0 && source) source->Release();
}

void MediaGraph::PumpStep() {
    const GraphState state = GetState();
    if (state == Playing || state == Seeking)
        PlayStep();
    else
        SleepMicros(kIdleSleepUs);
}

int MediaGraph::OpenMedia(IMediaSource* source) {
    CloseMedia();
    if (!source || !m_pVideo || !m_pDemux || !m_pCmdLock) return -1;
    if (m_pDemux->SetMediaSource(source) != 0) return -2;
    if (m_pDemux->GetStreamCount() <= 0) return -3;
    m_times.StartMedia(m_pDemux->GetDuration());
    m_bDrained = false;
    for (int i = 0; i < m_pDemux->GetStreamCount(); ++i) OpenStream(m_pDemux->GetStream(i));
    if (!m_times.HasLength()) return -4;
    m_pSource = source;
    if (m_pVideo->GetStreamIndex() == -1) {
        m_pVideo->SetSourceSize(kNoVideoWidth, kNoVideoHeight);
    }
    return PostCommand(CmdPlay, nullptr, 0);
}

void MediaGraph::OpenStream(AVStream* stream) {
    AudioRenderer* renderer = m_pAudioRenderer;
    if (!stream || !stream->codecpar || !m_pVideo || !m_pAudio || !renderer) return;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        m_times.AddVideoStream(m_pVideo->Open(stream));
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        m_times.AddAudioStream(m_pAudio->Open(stream));
        renderer->Start(m_pAudio->GetWaveFormat());
        if (m_pAudio->GetCodecId() == AV_CODEC_ID_PCM_S16LE) m_pVideo->SetLimitQueue(true);
        break;
    default:
        break;
    }
}

void MediaGraph::CloseMedia() {
    m_state = Stopped;
    if (!m_pDemux || !m_pVideo || !m_pAudio || !m_pCmdLock) return;
    ScopedLock picture(&m_pictureLock);
    ScopedLock lock(m_pCmdLock);
    m_pVideo->Reset(false);
    m_pAudio->Close();
    m_pDemux->Close();
    if (m_pSource) m_pSource->Release();
    m_pSource = nullptr;
    m_lastWidth = 0;
    m_bMute = false;
    m_times.Clear();
}

void MediaGraph::SeekMedia(int64_t seconds) {
    if (!m_pVideo || !m_pAudio || !m_pDemux) return;
    m_pVideo->Flush(false);
    m_pAudio->Flush();
    // The flushed codecs take packets again, so the end of the input is
    // drained anew.
    m_bDrained = false;
    double offset = HasVideo() ? m_pVideo->StartOffset() : 0.0;
    if (m_times.Duration() < offset) offset = 0.0;
    const int64_t target = static_cast<int64_t>(static_cast<double>(seconds) + offset);
    m_times.SeekTo(static_cast<double>(target), m_pAudio->GetStreamIndex() != -1);
    m_pDemux->Seek(target * kMicrosPerSecond);
}

void MediaGraph::PlayStep() {
    if (!m_pVideo || !m_pAudio) return;
    AudioRenderer* renderer = m_pAudioRenderer;
    if (GetState() == Playing && m_pAudio->GetStreamIndex() != -1 && renderer && renderer->IsActive())
        m_pAudio->DecodeFrames();
    if (m_pVideo->GetStreamIndex() != -1 && m_times.VideoTime() <= m_times.Duration()) m_pVideo->ReceiveFrame();
    if (!ReadAndDispatch()) SleepMicros(kNoPacketSleepUs);
}

bool MediaGraph::ReadAndDispatch() {
    if (!m_pVideo || !m_pAudio || !m_pDemux || m_state != Playing) return false;
    const int video = m_pVideo->GetStreamIndex();
    const int audio = m_pAudio->GetStreamIndex();
    if (video == -1 && audio == -1) return false;
    if (video != -1 && !m_pVideo->HasRoom()) return false;
    if (audio != -1 && !m_pAudio->HasRoom()) return false;
    AVPacket* packet = m_pDemux->ReadPacket();
    if (!packet) {
        DrainDecoders();
        return false;
    }
    AudioRenderer* renderer = m_pAudioRenderer;
    if (packet->stream_index == video)
        m_pVideo->SendPacket(packet);
    else if (packet->stream_index == audio && GetState() == Playing && renderer && renderer->IsActive())
        m_pAudio->SendPacket(packet);
    return true;
}

// At the first end of the input each codec is told so once, or it would keep
// its last frames (the reordering delay of a stream with B-frames) for ever.
void MediaGraph::DrainDecoders() {
    if (m_bDrained) return;
    m_bDrained = true;
    if (m_pVideo->GetStreamIndex() != -1) m_pVideo->Drain();
    if (m_pAudio->GetStreamIndex() != -1) m_pAudio->Drain();
}

int MediaGraph::ReadAudio(uint8_t* buf, int len) {
    if (!buf || len <= 0) return -1;
    AudioDecoder* audio = m_pAudio;
    if (m_state != Playing || !audio) {
        std::memset(buf, 0, static_cast<size_t>(len));
        return 0;
    }
    const PcmRead read = audio->ReadPcm(buf, len);
    if (read.time) m_times.SetFromSound(*read.time);
    const int result = read.silentBytes;
    // No stream open (a file without sound after one with it): silence, not
    // whatever the buffer region held before.
    if (result < 0 || m_bMute) std::memset(buf, 0, static_cast<size_t>(len));
    return result;
}
