#pragma once
// Opens a container delivered by an IMediaSource and reads it packet by
// packet through a custom libavformat input.
#include <atomic>
#include <cstdint>
#include <optional>

#include "api/media_source.h"
#include "base/ffmpeg_ptr.h"
#include "demux/media_demux_owner.h"
#include "platform/time_source.h"

class MediaDemux {
public:
    // owner may be null (the thumbnail path has none); it is not owned.
    // How long reads have kept failing, and the wait before one is tried
    // again, go by time, which must outlive the demultiplexer.
    explicit MediaDemux(MediaDemuxOwner* owner, platform::TimeSource& time = platform::MonotonicTime());
    ~MediaDemux();
    MediaDemux(const MediaDemux&) = delete;
    MediaDemux& operator=(const MediaDemux&) = delete;

    // Closes what is open, then opens source. 0 on success; -1 no packet or
    // null source; -2 no I/O buffer or no format matched; -3 no I/O context or
    // the container did not open; -4 the first read gave no byte; -5 no format
    // context; otherwise the AVERROR of reading the stream table. The source
    // stays the caller's: it is never released here.
    int SetMediaSource(IMediaSource* source);
    void Close();

    // From any thread, so that the thread using the demultiplexer stops
    // waiting: CancelOpen makes the open under way, if there is one, fail
    // soon; CancelInput does that, or else makes the reads of the open input
    // fail until the next open. Opens that start later are not affected.
    void CancelOpen();
    void CancelInput();

    int GetStreamCount();
    // The stream belongs to the format context and lives until Close; null
    // outside 0 <= index < GetStreamCount().
    AVStream* GetStream(int index);
    // Container duration in seconds; 0.0 when none is stated.
    double GetDuration();
    // Read by one of libavformat's picture readers (a PNG, a JPEG, a
    // numbered sequence of them), which state no length.
    bool HoldsPictures() const;
    // -1 for containers of 0.1 s or less (or none stated); otherwise
    // libavformat's result. Lands on the key frame of the default stream at
    // or before the position (or just before that key frame), also in
    // containers without an index, where the packets are read up to the
    // position to find it. An Ogg of several links is read again from its
    // start, and what comes before the position is for the decoders to drop.
    int Seek(int64_t microseconds);
    // The one packet every read reuses, valid until the next call; null at the
    // end of the input and on any read error. The owner hears of the end of
    // the input, and of read failures that have lasted (a source that broke
    // off), which end it too. A source's failed read is tried again until it
    // has failed for 2 s, so one that passes is never seen here.
    AVPacket* ReadPacket();

    // The bytes at the start of a source that the format is probed from.
    static constexpr int kProbeSize = 65536;

private:
    static constexpr int kIoBufferSize = 1048576;

    int OpenInput(IMediaSource* source);
    // A context on the custom input, not yet opened; null when none could be
    // made.
    ffmpeg::FormatContextPtr NewInputContext();
    // The seek of an Ogg with later links: from the start again.
    int ReadFromStart();
    // Whether the read that gave result continues failures lasting long
    // enough to end the input; a packet or the end resets the count.
    bool FailureLasted(int result);
    // The source's Read, tried again while it fails and the failure has not
    // lasted; AVERROR_EXIT once cancelled.
    int ReadSource(uint8_t* buffer, int size);
    bool SourceFailureLasted(uint64_t now) const;
    void Cancel(bool openOnly);
    bool Interrupted();
    // What reading from where a seek landed up to the position found: the
    // decoding time of the last key frame of the stream shown at or before
    // it, if one passed, and whether that was the stream's first packet.
    struct KeyFrameScan {
        std::optional<int64_t> lastKey;
        bool lastKeyIsFirst = false;
    };
    KeyFrameScan ScanToTarget(int stream, int64_t microseconds);
    static int IoRead(void* opaque, uint8_t* buffer, int size);
    static int64_t IoSeek(void* opaque, int64_t offset, int whence);
    static int IoInterrupted(void* opaque);

    // Ownership of the custom input (the traps are named in ffmpeg_ptr.h):
    // - The I/O buffer goes to avio_alloc_context; from then on m_io frees
    //   whatever buffer the context holds. It is freed here only when
    //   avio_alloc_context failed.
    // - AVFMT_FLAG_CUSTOM_IO is set, so closing the input never frees m_io:
    //   m_format is closed first, then m_io freed (Close keeps that order).
    // - A context that failed before avformat_open_input succeeded has no
    //   input format and must never reach av_read_frame, so only an opened
    //   one is kept in m_format.
    MediaDemuxOwner* m_pOwner;
    platform::TimeSource& m_time;
    IMediaSource* m_pSource = nullptr;
    ffmpeg::PacketPtr m_packet;
    ffmpeg::IoContextPtr m_io;
    ffmpeg::InputPtr m_format;
    // An Ogg with later links (see ogg_links.h), and the context that reads
    // it from the start after a seek, closed before m_format.
    bool m_bLinked = false;
    ffmpeg::InputPtr m_restarted;
    // Microseconds on NowMicros(): since packets stopped coming for errors,
    // and since the source's reads began to fail.
    std::optional<uint64_t> m_failingSince;
    std::optional<uint64_t> m_sourceFailingSince;
    // Counts opens: odd while one runs, even while its input is open. A
    // cancel stores the stage it stops plus one (0: none), and stages only
    // grow, so a cancel that comes late stops nothing later.
    std::atomic<uint64_t> m_stage{0};
    std::atomic<uint64_t> m_cancelled{0};
};
