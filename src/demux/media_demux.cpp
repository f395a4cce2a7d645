#include "demux/media_demux.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" {
#include <libavutil/opt.h>
}

#include "demux/block_rate.h"
#include "demux/format_probe.h"
#include "demux/ogg_links.h"

namespace {

// Without a source the input has simply ended; seeking it fails.
constexpr int kNoSourceRead = AVERROR_EOF;
constexpr int64_t kNoSourceSeek = -1;

// The shortest container that may be seeked, in seconds, compared as the
// single-precision value it has always been.
constexpr double kMinSeekableDuration = static_cast<double>(0.1f);

// Where a seek found no key frame between where it landed and its target,
// it starts this much before the target, then twice as much each time.
constexpr uint64_t kFirstStepBackUs = 1000000;
// Reading on to a seek's target stops this long past it on any stream, so a
// picture that ends before the target does not make it read to the end.
constexpr int64_t kScanPastTargetUs = 5000000;
// The last try starts this long before the media's start, or this long
// before the target: no stream has key frames further apart, and one whose
// packets never say which are key frames is not read through for them.
constexpr int64_t kBeforeStartUs = 1000000;
constexpr uint64_t kFurthestBackUs = 64000000;

// A read failure may pass (a source that comes back, or one that says "try
// again"), so a failed read is tried again this often; a source whose reads
// have failed this long has broken off, and what was read plays to its end
// as at the end of the file.
constexpr uint64_t kLastingReadFailureUs = 2000000;
constexpr int64_t kReadRetryUs = 10000;

// An empty list, not an absent one: libavformat then refuses every protocol
// for nested opens (playlists, concat scripts, references), while the custom
// input, which is no protocol, still reads.
constexpr const char* kNoProtocols = "";

// A host's source may claim more bytes than it was asked for; no more than
// that can be in the buffer.
int ClampedRead(IMediaSource* source, uint8_t* buffer, int size) {
    const int result = source->Read(buffer, size);
    return size >= 0 && result > size ? size : result;
}

}  // namespace

MediaDemux::MediaDemux(MediaDemuxOwner* owner, platform::TimeSource& time)
    : m_pOwner(owner), m_time(time), m_packet(av_packet_alloc()) {}

MediaDemux::~MediaDemux() { Close(); }

int MediaDemux::SetMediaSource(IMediaSource* source) {
    Close();
    ++m_stage;
    const int result = OpenInput(source);
    ++m_stage;
    return result;
}

int MediaDemux::OpenInput(IMediaSource* source) {
    if (!m_packet || !source) return -1;

    ffmpeg::BytesPtr buffer(static_cast<uint8_t*>(av_malloc(kIoBufferSize)));
    if (!buffer) return -2;
    m_io.reset(avio_alloc_context(buffer.get(), kIoBufferSize, 0, this, IoRead, nullptr, IoSeek));
    if (!m_io) return -3;
    uint8_t* const ioBuffer = buffer.release();
    m_pSource = source;

    // The probe looks at the start of the source read straight into the I/O
    // buffer; libavformat reads it again from byte 0 through the context.
    // Like libavformat's own probe it reads until it has all it looks at or
    // the source ends: a read may legally give fewer bytes than asked.
    int probed = 0;
    while (probed < kProbeSize) {
        const int got = ReadSource(ioBuffer + probed, kProbeSize - probed);
        if (got <= 0) break;
        probed += got;
    }
    if (probed <= 0) return -4;

    // Kept only once open: a context that never got a format cannot be read,
    // so it is freed on the spot and m_format stays null.
    ffmpeg::FormatContextPtr context = NewInputContext();
    if (!context) return -5;
    source->Seek(0, 0);

    const AVInputFormat* format = ProbeFormat(ioBuffer, probed);
    if (!format) return -2;
    context->iformat = format;

    // On failure this frees the context itself.
    AVFormatContext* opening = context.release();
    if (avformat_open_input(&opening, "", nullptr, nullptr) != 0 || !opening) return -3;
    m_format.reset(opening);
    const int result = avformat_find_stream_info(m_format.get(), nullptr);
    TakeBlockRates(m_format.get());
    m_bLinked = std::strcmp(format->name, "ogg") == 0 && HasLaterLinks(m_io.get());
    // Cut short by a cancel, the stream table is still reported read.
    return Interrupted() ? AVERROR_EXIT : result;
}

ffmpeg::FormatContextPtr MediaDemux::NewInputContext() {
    ffmpeg::FormatContextPtr context(avformat_alloc_context());
    if (!context) return nullptr;
    context->pb = m_io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback = {IoInterrupted, this};
    if (av_opt_set(context.get(), "protocol_whitelist", kNoProtocols, 0) < 0) return nullptr;
    return context;
}

void MediaDemux::Close() {
    m_pSource = nullptr;
    m_failingSince.reset();
    m_sourceFailingSince.reset();
    m_bLinked = false;
    m_restarted.reset();
    m_format.reset();
    m_io.reset();
}

int MediaDemux::GetStreamCount() {
    return m_format ? static_cast<int>(m_format->nb_streams) : 0;
}

AVStream* MediaDemux::GetStream(int index) {
    if (index < 0 || index >= GetStreamCount()) return nullptr;
    return m_format->streams[index];
}

double MediaDemux::GetDuration() {
    if (!m_format || m_format->duration <= 0) return 0.0;
    return m_format->duration / 1000000.0;
}

bool MediaDemux::HoldsPictures() const {
    if (!m_format || !m_format->iformat || !m_format->iformat->name) return false;
    const std::string_view name = m_format->iformat->name;
    constexpr std::string_view kPipe = "_pipe";
    return name.starts_with("image2") || name.ends_with(kPipe);
}

int MediaDemux::Seek(int64_t microseconds) {
    if (GetDuration() < kMinSeekableDuration) return -1;
    m_failingSince.reset();
    m_sourceFailingSince.reset();
    if (m_bLinked) return ReadFromStart();
    AVFormatContext* format = m_format.get();
    const int landed = av_seek_frame(format, -1, microseconds, AVSEEK_FLAG_BACKWARD);
    const int stream = av_find_default_stream_index(format);
    if (landed < 0 || stream < 0) return landed;
    // In a container with an index libavformat lands on the key frame before
    // the target. In one without (a transport or program stream) it lands on
    // whatever packet lies near the target, which may need pictures before
    // it, or none if the key frame before it is far back: read on to the
    // target, and where no key frame passed, start further back each time.
    // The start is the first picture's time; a key frame's decoding time may
    // lie before the time it is shown.
    const int64_t first = std::min(format->start_time != AV_NOPTS_VALUE ? format->start_time : 0, microseconds);
    const int64_t start = first < INT64_MIN + kBeforeStartUs ? INT64_MIN : first - kBeforeStartUs;
    // Unsigned, where the distance back to the start always fits (C++20
    // converts back modulo 2^64, exactly for every value in between).
    const uint64_t span =
        std::min(kFurthestBackUs, static_cast<uint64_t>(microseconds) - static_cast<uint64_t>(start));
    int64_t from = microseconds;
    uint64_t back = 0;
    for (;;) {
        const KeyFrameScan scan = ScanToTarget(stream, microseconds);
        // Landed on the key frame before the target: again the same way, which
        // in a container with an index moves every stream as it did.
        if (scan.lastKeyIsFirst) return av_seek_frame(format, -1, from, AVSEEK_FLAG_BACKWARD);
        if (scan.lastKey) return av_seek_frame(format, stream, *scan.lastKey, AVSEEK_FLAG_BACKWARD);
        if (back == span) break;
        back = back == 0 ? std::min(span, kFirstStepBackUs) : (back >= span / 2 ? span : back * 2);
        from = static_cast<int64_t>(static_cast<uint64_t>(microseconds) - back);
        if (av_seek_frame(format, -1, from, AVSEEK_FLAG_BACKWARD) < 0) break;
    }
    // No key frame before the target at all: where libavformat lands.
    return av_seek_frame(format, -1, microseconds, AVSEEK_FLAG_BACKWARD);
}

// The first context keeps the streams handed out; a second one, opened on
// the same input at its start, reads from then on. Its streams are the same
// ones, found again in the same order.
int MediaDemux::ReadFromStart() {
    m_restarted.reset();
    if (avio_seek(m_io.get(), 0, SEEK_SET) < 0) return -1;
    ffmpeg::FormatContextPtr context = NewInputContext();
    if (!context) return AVERROR(ENOMEM);
    context->iformat = m_format->iformat;
    AVFormatContext* opening = context.release();
    if (avformat_open_input(&opening, "", nullptr, nullptr) != 0 || !opening) return -1;
    ffmpeg::InputPtr opened(opening);
    if (opened->nb_streams != m_format->nb_streams) return -1;
    m_restarted = std::move(opened);
    return 0;
}

MediaDemux::KeyFrameScan MediaDemux::ScanToTarget(int stream, int64_t microseconds) {
    KeyFrameScan scan;
    const int64_t longPast = microseconds > INT64_MAX - kScanPastTargetUs ? INT64_MAX : microseconds + kScanPastTargetUs;
    bool first = true;
    // A packet of its own: the one ReadPacket gave stays the caller's.
    ffmpeg::PacketPtr held(av_packet_alloc());
    AVPacket* packet = held.get();
    while (packet && av_read_frame(m_format.get(), packet) >= 0) {
        const AVRational timeBase = m_format->streams[packet->stream_index]->time_base;
        const int64_t decoded = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool ours = packet->stream_index == stream;
        const bool keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet);
        if (decoded == AV_NOPTS_VALUE) continue;
        // Past the target, or long past it on another stream when this one
        // ends before it.
        if (av_compare_ts(decoded, timeBase, microseconds, AV_TIME_BASE_Q) > 0 &&
            (ours || av_compare_ts(decoded, timeBase, longPast, AV_TIME_BASE_Q) > 0))
            break;
        if (!ours) continue;
        if (keyFrame && av_compare_ts(shown, timeBase, microseconds, AV_TIME_BASE_Q) <= 0) {
            scan.lastKey = decoded;
            scan.lastKeyIsFirst = first;
        }
        first = false;
    }
    return scan;
}

AVPacket* MediaDemux::ReadPacket() {
    if (!m_format) return nullptr;
    if (m_packet->buf) av_packet_unref(m_packet.get());
    AVFormatContext* reading = m_restarted ? m_restarted.get() : m_format.get();
    int result = av_read_frame(reading, m_packet.get());
    // A stream that only a context reading from the start again found has
    // no AVStream among those handed out.
    while (result == 0 && m_packet->stream_index >= GetStreamCount()) {
        av_packet_unref(m_packet.get());
        result = av_read_frame(reading, m_packet.get());
    }
    if ((result == AVERROR_EOF || FailureLasted(result)) && m_pOwner) m_pOwner->OnDemuxEndOfStream();
    // libavformat keeps a failed read's code in the I/O context and returns
    // it at the real end of the file instead of AVERROR_EOF. A packet read
    // while the context is not stopped at a failure (a failed read ahead
    // stops it until the next seek) shows the failure passed: it must not
    // hide the end.
    AVIOContext* io = m_format->pb;
    if (result == 0 && io && !io->eof_reached) io->error = 0;
    return result == 0 ? m_packet.get() : nullptr;
}

// Every error counts, EAGAIN too: the custom input never gives libavformat
// one, so one from av_read_frame is the container's own and may repeat.
bool MediaDemux::FailureLasted(int result) {
    if (result >= 0 || result == AVERROR_EOF) {
        m_failingSince.reset();
        return false;
    }
    const uint64_t now = m_time.NowMicros();
    if (!m_failingSince) m_failingSince = now;
    return now - *m_failingSince >= kLastingReadFailureUs || SourceFailureLasted(now);
}

bool MediaDemux::SourceFailureLasted(uint64_t now) const {
    return m_sourceFailingSince && now - *m_sourceFailingSince >= kLastingReadFailureUs;
}

// A failure that passes never reaches libavformat, which would take it as
// the end (a WAV stops early and is re-timed), lose the bytes (a container
// out of step) or spin on EAGAIN. Once the failure has lasted, each read
// tries the source just once.
int MediaDemux::ReadSource(uint8_t* buffer, int size) {
    for (;;) {
        if (Interrupted()) return AVERROR_EXIT;
        const int result = ClampedRead(m_pSource, buffer, size);
        if (result >= 0) {
            m_sourceFailingSince.reset();
            return result;
        }
        const uint64_t now = m_time.NowMicros();
        if (!m_sourceFailingSince) m_sourceFailingSince = now;
        if (SourceFailureLasted(now)) return result;
        m_time.WaitUntil(m_time.NowMicros() + kReadRetryUs);
    }
}

void MediaDemux::CancelOpen() { Cancel(true); }

void MediaDemux::CancelInput() { Cancel(false); }

void MediaDemux::Cancel(bool openOnly) {
    const uint64_t stage = m_stage;
    if (openOnly && stage % 2 == 0) return;
    // Of cancels from several threads at once, the latest stage stays.
    uint64_t seen = m_cancelled;
    while (seen < stage + 1 && !m_cancelled.compare_exchange_weak(seen, stage + 1)) {
    }
}

bool MediaDemux::Interrupted() {
    return m_cancelled == m_stage + 1 || (m_pOwner && m_pOwner->DemuxCancelled());
}

int MediaDemux::IoRead(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MediaDemux*>(opaque);
    if (!self || !self->m_pSource || !buffer) return kNoSourceRead;
    const int result = self->ReadSource(buffer, size);
    // Sources say "no more data" with 0; libavformat wants AVERROR_EOF. A
    // "try again" that lasted is a failure like any other.
    if (result == 0) return AVERROR_EOF;
    return result == AVERROR(EAGAIN) ? AVERROR(EIO) : result;
}

int64_t MediaDemux::IoSeek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MediaDemux*>(opaque);
    if (!self || !self->m_pSource) return kNoSourceSeek;
    if (whence == AVSEEK_SIZE) return self->m_pSource->GetSize();
    return self->m_pSource->Seek(offset, whence);
}

int MediaDemux::IoInterrupted(void* opaque) { return static_cast<MediaDemux*>(opaque)->Interrupted() ? 1 : 0; }
