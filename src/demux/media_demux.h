#pragma once
// Opens a container delivered by an IMediaSource and reads it packet by
// packet through a custom libavformat input.
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

#include "api/media_source.h"
#include "demux/media_demux_owner.h"

class MediaDemux {
public:
    // owner may be null (the thumbnail path has none); it is not owned.
    explicit MediaDemux(MediaDemuxOwner* owner);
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

    int GetStreamCount();
    // The stream belongs to the format context and lives until Close; null
    // outside 0 <= index < GetStreamCount().
    AVStream* GetStream(int index);
    // Container duration in seconds; 0.0 when none is stated.
    double GetDuration();
    // -1 for containers of 0.1 s or less (or none stated); otherwise
    // libavformat's result.
    int Seek(int64_t microseconds);
    // The one packet every read reuses, valid until the next call; null at the
    // end of the input and on any read error.
    AVPacket* ReadPacket();

private:
    static constexpr int kIoBufferSize = 1048576;
    static constexpr int kProbeSize = 65536;

    static int IoRead(void* opaque, uint8_t* buffer, int size);
    static int64_t IoSeek(void* opaque, int64_t offset, int whence);

    // Ownership of the custom input, which libavformat makes easy to get wrong:
    // - m_pIoBuffer goes to avio_alloc_context, and from then on the context
    //   owns it in practice: libavformat may free it and put a buffer of its
    //   own in m_pIoCtx->buffer (when it resizes or rewinds for probing). Only
    //   m_pIoCtx->buffer is ever freed once the context exists; m_pIoBuffer is
    //   freed by us only when avio_alloc_context failed.
    // - AVFMT_FLAG_CUSTOM_IO is set on the format context, so neither
    //   avformat_close_input nor a failing avformat_open_input frees m_pIoCtx;
    //   it is always ours to free, with avio_context_free.
    // - A failing avformat_open_input frees the format context itself (and
    //   nulls the pointer passed to it), so only a context that opened is
    //   kept in m_pFormatCtx and closed with avformat_close_input. One that
    //   failed earlier has no input format, must never reach av_read_frame,
    //   and is freed at once with avformat_free_context.
    MediaDemuxOwner* m_pOwner;
    IMediaSource* m_pSource;
    AVPacket* m_pPacket;
    AVIOContext* m_pIoCtx;
    AVFormatContext* m_pFormatCtx;
    uint8_t* m_pIoBuffer;
};
