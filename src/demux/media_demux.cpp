#include "demux/media_demux.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// Without a source the input has simply ended; seeking it fails.
constexpr int kNoSourceRead = AVERROR_EOF;
constexpr int64_t kNoSourceSeek = -1;

// The shortest container that may be seeked, in seconds, compared as the
// single-precision value it has always been.
constexpr double kMinSeekableDuration = static_cast<double>(0.1f);

// An empty list, not an absent one: libavformat then refuses every protocol
// for nested opens (playlists, concat scripts, references), while the custom
// input, which is no protocol, still reads.
constexpr const char* kNoProtocols = "";

struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;

}  // namespace

MediaDemux::MediaDemux(MediaDemuxOwner* owner)
    : m_pOwner(owner),
      m_pSource(nullptr),
      m_pPacket(av_packet_alloc()),
      m_pIoCtx(nullptr),
      m_pFormatCtx(nullptr),
      m_pIoBuffer(nullptr) {}

MediaDemux::~MediaDemux() {
    Close();
    av_packet_free(&m_pPacket);
}

int MediaDemux::SetMediaSource(IMediaSource* source) {
    Close();
    if (!m_pPacket || !source) return -1;

    m_pIoBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!m_pIoBuffer) return -2;
    m_pIoCtx = avio_alloc_context(m_pIoBuffer, kIoBufferSize, 0, this, IoRead, nullptr, IoSeek);
    if (!m_pIoCtx) return -3;
    m_pSource = source;

    // The probe looks at the start of the source read straight into the I/O
    // buffer; libavformat reads it again from byte 0 through the context.
    const int probed = source->Read(m_pIoBuffer, kProbeSize);
    if (probed <= 0) return -4;

    // Kept only once open: a context that never got a format cannot be read,
    // so it is freed on the spot and m_pFormatCtx stays null.
    FormatContextPtr context(avformat_alloc_context());
    if (!context) return -5;
    context->pb = m_pIoCtx;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (av_opt_set(context.get(), "protocol_whitelist", kNoProtocols, 0) < 0) return -5;
    source->Seek(0, 0);

    std::memset(m_pIoBuffer + probed, 0, AVPROBE_PADDING_SIZE);
    AVProbeData probe = {};
    probe.filename = "MediaDemux::SetMediaSource";
    probe.buf = m_pIoBuffer;
    probe.buf_size = probed;
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    if (!format) format = av_probe_input_format(&probe, 0);
    if (!format) return -2;
    context->iformat = format;

    // On failure this frees the context itself.
    AVFormatContext* opening = context.release();
    if (avformat_open_input(&opening, "", nullptr, nullptr) != 0 || !opening) return -3;
    m_pFormatCtx = opening;
    return avformat_find_stream_info(m_pFormatCtx, nullptr);
}

void MediaDemux::Close() {
    m_pSource = nullptr;
    avformat_close_input(&m_pFormatCtx);
    if (m_pIoCtx) {
        // The buffer libavformat holds now, which need not be the one we gave.
        av_freep(&m_pIoCtx->buffer);
        avio_context_free(&m_pIoCtx);
    } else {
        av_free(m_pIoBuffer);
    }
    m_pIoBuffer = nullptr;
}

int MediaDemux::GetStreamCount() {
    return m_pFormatCtx ? static_cast<int>(m_pFormatCtx->nb_streams) : 0;
}

AVStream* MediaDemux::GetStream(int index) {
    if (index < 0 || index >= GetStreamCount()) return nullptr;
    return m_pFormatCtx->streams[index];
}

double MediaDemux::GetDuration() {
    if (!m_pFormatCtx || m_pFormatCtx->duration <= 0) return 0.0;
    return m_pFormatCtx->duration / 1000000.0;
}

int MediaDemux::Seek(int64_t microseconds) {
    if (GetDuration() < kMinSeekableDuration) return -1;
    return av_seek_frame(m_pFormatCtx, -1, microseconds, AVSEEK_FLAG_BACKWARD);
}

AVPacket* MediaDemux::ReadPacket() {
    if (!m_pFormatCtx) return nullptr;
    if (m_pPacket->buf) av_packet_unref(m_pPacket);
    const int result = av_read_frame(m_pFormatCtx, m_pPacket);
    if (result == AVERROR_EOF && m_pOwner) m_pOwner->OnDemuxEndOfStream();
    return result == 0 ? m_pPacket : nullptr;
}

int MediaDemux::IoRead(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MediaDemux*>(opaque);
    if (!self || !self->m_pSource || !buffer) return kNoSourceRead;
    const int result = self->m_pSource->Read(buffer, size);
    // Sources say "no more data" with 0; libavformat wants AVERROR_EOF.
    return result == 0 ? AVERROR_EOF : result;
}

int64_t MediaDemux::IoSeek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MediaDemux*>(opaque);
    if (!self || !self->m_pSource) return kNoSourceSeek;
    if (whence == AVSEEK_SIZE) return self->m_pSource->GetSize();
    return self->m_pSource->Seek(offset, whence);
}
