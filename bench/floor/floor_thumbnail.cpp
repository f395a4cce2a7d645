// The floor of one thumbnail: what the thumbnail export has to do, written
// directly on FFmpeg. Open, read the stream table, seek to 10 s in streams
// longer than a minute, decode the first picture and scale it to the size
// that fits a 160 x 120 box, in BGR24.
#include "floor_thumbnail.h"

#include "ffmpeg_ptr.h"
#include "probed_input.h"

namespace {

constexpr int kBoxWidth = 160;
constexpr int kBoxHeight = 120;
constexpr double kLongStreamSeconds = 60.0;
constexpr int64_t kLongStreamStart = 10 * int64_t{AV_TIME_BASE};
constexpr int kMaxPackets = 1000;

// The largest picture of the source's aspect ratio inside the box.
void FitSize(int srcW, int srcH, int* w, int* h) {
    const double ratio = static_cast<double>(srcW) / srcH;
    if (ratio > 1.0) {
        *w = kBoxWidth;
        *h = static_cast<int>(kBoxWidth / ratio);
        if (*h > kBoxHeight) *h = kBoxHeight, *w = static_cast<int>(ratio * kBoxHeight);
    } else {
        *h = kBoxHeight;
        *w = static_cast<int>(ratio * kBoxHeight);
        if (*w > kBoxWidth) *w = kBoxWidth, *h = static_cast<int>(kBoxWidth / ratio);
    }
}

// What the video decoder's open builds before the thumbnail asks for its
// own size: a scaler at the source size and a zeroed buffer of 4 bytes a
// pixel.
bool BuildSourceSizePicture(const AVCodecParameters* params) {
    const int width = params->width & ~15, height = params->height;
    bench::SwsPtr scaler(sws_getContext(params->width, height, static_cast<AVPixelFormat>(params->format), width,
                                        height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    bench::BytesPtr pixels(static_cast<uint8_t*>(av_mallocz(int64_t{width} * height * 4)));
    return scaler && pixels;
}

int Thumbnail(AVFormatContext* format, bool librarySteps) {
    if (format->nb_streams == 0) return -3;
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams && !stream; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) stream = format->streams[i];
    if (!stream) return -4;
    bench::CodecPtr codec = bench::OpenDecoder(stream);
    if (!codec) return -5;
    if (librarySteps && !BuildSourceSizePicture(stream->codecpar)) return -5;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration * av_q2d(stream->time_base) > kLongStreamSeconds)
        av_seek_frame(format, -1, kLongStreamStart, AVSEEK_FLAG_BACKWARD);

    bench::PacketPtr packet(av_packet_alloc());
    bench::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return -1;
    bool decoded = false;
    for (int count = 0; count < kMaxPackets && !decoded; ++count) {
        if (av_read_frame(format, packet.get()) < 0) return -5;
        if (packet->stream_index == stream->index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            decoded = avcodec_receive_frame(codec.get(), frame.get()) == 0;
        av_packet_unref(packet.get());
    }
    if (!decoded) return -6;

    int width = 0, height = 0;
    FitSize(frame->width, frame->height, &width, &height);
    bench::SwsPtr scaler = bench::MakeScaler(frame.get(), width, height);
    bench::BytesPtr pixels(static_cast<uint8_t*>(av_malloc(int64_t{width} * height * 3)));
    if (!scaler || !pixels) return -6;
    uint8_t* planes[4] = {pixels.get()};
    int lines[4] = {width * 3};
    return sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, lines) > 0 ? 0 : -6;
}

}  // namespace

int FloorThumbnail(const char* path, bool librarySteps) {
    if (librarySteps) {
        bench::ProbedInput input;
        return input.Open(path) ? Thumbnail(input.get(), true) : -2;
    }
    bench::FormatPtr format = bench::OpenInput(path);
    return format ? Thumbnail(format.get(), false) : -2;
}
