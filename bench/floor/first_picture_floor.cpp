// The floor of showing the first picture: open, read the stream table, open
// the decoders, decode until the first video picture and convert it to
// BGR24 at the source size; and of a seek: seek back to the key picture at
// or before the target, flush, decode and convert the first picture there.
//   first_picture_floor FILE TRIES [exact]
// prints open_s= and seek_s=, TRIES timings each, with the seek targets
// the engine benchmark uses. With "exact" a seek decodes on from the key
// picture to the target's own picture and converts that one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ffmpeg_ptr.h"
#include "support/process_stats.h"

namespace {

struct Player {
    bench::FormatPtr format;
    bench::CodecPtr video, audio;
    int videoIndex = -1;
    bench::PacketPtr packet{av_packet_alloc()};
    bench::FramePtr frame{av_frame_alloc()};

    bool Open(const char* path) {
        format = bench::OpenInput(path);
        if (!format) return false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
                video = bench::OpenDecoder(stream);
                videoIndex = static_cast<int>(i);
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                audio = bench::OpenDecoder(stream);
            }
        }
        return video && packet && frame;
    }

    // Decodes up to the next video picture at or after `from` seconds and
    // converts it.
    bool ShowPicture(double from = -1.0) {
        const AVRational timeBase = format->streams[videoIndex]->time_base;
        bool decoded = false;
        while (!decoded && av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index == videoIndex && avcodec_send_packet(video.get(), packet.get()) >= 0) {
                while (!decoded && avcodec_receive_frame(video.get(), frame.get()) == 0) {
                    decoded = frame->pts == AV_NOPTS_VALUE || frame->pts * av_q2d(timeBase) >= from - 0.0005;
                    if (!decoded) av_frame_unref(frame.get());
                }
            }
            av_packet_unref(packet.get());
        }
        if (!decoded) return false;
        const int width = frame->width & ~15, height = frame->height;
        bench::SwsPtr scaler = bench::MakeScaler(frame.get(), width, height);
        bench::BytesPtr pixels(static_cast<uint8_t*>(av_mallocz(int64_t{width} * height * 4)));
        if (!scaler || !pixels) return false;
        uint8_t* planes[4] = {pixels.get()};
        int lines[4] = {width * 3};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, lines);
        av_frame_unref(frame.get());
        return true;
    }

    bool Seek(int seconds, bool exact) {
        if (av_seek_frame(format.get(), -1, seconds * int64_t{AV_TIME_BASE}, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(video.get());
        if (audio) avcodec_flush_buffers(audio.get());
        return ShowPicture(exact ? seconds : -1.0);
    }
};

void Print(const char* name, const std::vector<double>& values) {
    std::printf("%s=", name);
    for (size_t i = 0; i < values.size(); ++i) std::printf("%s%.6f", i ? " " : "", values[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool exact = argc == 4 && std::string(argv[3]) == "exact";
    if (argc != 3 && !exact) {
        std::fprintf(stderr, "usage: %s FILE TRIES [exact]\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const int tries = std::atoi(argv[2]);
    std::vector<double> open, seek;
    for (int i = 0; i <= tries; ++i) {
        const double start = bench::NowSeconds();
        Player player;
        if (!player.Open(argv[1]) || !player.ShowPicture()) return 1;
        // The first open only warms up, as the engine's host is warm.
        if (i > 0) open.push_back(bench::NowSeconds() - start);
    }
    Player player;
    if (!player.Open(argv[1])) return 1;
    const int span = static_cast<int>(player.format->duration / AV_TIME_BASE) - 3;
    for (int i = 0; i < tries && span > 6; ++i) {
        const double start = bench::NowSeconds();
        if (!player.Seek(1 + (i * 7) % span, exact)) return 1;
        seek.push_back(bench::NowSeconds() - start);
    }
    Print("open_s", open);
    Print("seek_s", seek);
    return 0;
}
