// The floor of playing a file: every video picture decoded and converted to
// BGR24 at the output size with the library's filter, all sound decoded and
// converted to interleaved 16-bit PCM at its own rate (one or two channels),
// unpaced and on one thread.
//   play_floor [--queue FRAMES] [--paced] FILE [WIDTH HEIGHT]
//       (no size: the source size)
// Two variants show what a player's circumstances cost the same work: with
// --queue, decoded pictures wait in a FIFO of that many frames before they
// are converted, as in a player that decodes ahead; with --paced, each
// picture is converted no earlier than its time from the start, so the
// thread sleeps between pictures as a player's threads do.
// prints key=value lines: cpu_s, wall_s, peak_rss_kib, pictures, pcm_bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "ffmpeg_ptr.h"
#include "support/process_stats.h"

namespace {

struct VideoSide {
    bench::CodecPtr codec;
    int width = 0, height = 0;  // 0: the source size
    bench::SwsPtr scaler;
    bench::BytesPtr pixels;
    long pictures = 0;
    size_t queueFrames = 0;
    std::deque<bench::FramePtr> queue;
    bool paced = false;
    double start = 0.0;
    AVRational timeBase{0, 1};

    // Takes the frame's picture; converts what leaves the queue.
    bool Take(AVFrame* frame) {
        if (queueFrames == 0) return Convert(frame);
        bench::FramePtr held(av_frame_alloc());
        if (!held) return false;
        av_frame_move_ref(held.get(), frame);
        queue.push_back(std::move(held));
        return queue.size() <= queueFrames || Release();
    }
    // Converts and frees the oldest queued frame.
    bool Release() {
        const bool ok = Convert(queue.front().get());
        queue.pop_front();
        return ok;
    }

    bool Convert(const AVFrame* frame) {
        if (!scaler) {
            if (width == 0) width = frame->width & ~15, height = frame->height;
            scaler = bench::MakeScaler(frame, width, height);
            pixels.reset(static_cast<uint8_t*>(av_mallocz(int64_t{width} * height * 4)));
            if (!scaler || !pixels) return false;
        }
        if (paced && frame->pts != AV_NOPTS_VALUE) WaitUntil(start + frame->pts * av_q2d(timeBase));
        uint8_t* planes[4] = {pixels.get()};
        int lines[4] = {width * 3};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, lines);
        ++pictures;
        return true;
    }

    static void WaitUntil(double due) {
        const double now = bench::NowSeconds();
        if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    }
};

struct AudioSide {
    bench::CodecPtr codec;
    bench::SwrPtr resampler;
    std::vector<uint8_t> pcm;
    long long bytes = 0;

    bool Take(AVFrame* frame) { return Convert(frame); }
    bool Convert(AVFrame* frame) {
        const int channels = frame->ch_layout.nb_channels >= 2 ? 2 : 1;
        if (!resampler) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels);
            SwrContext* raw = nullptr;
            if (swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0)
                return false;
            resampler.reset(raw);
            if (swr_init(raw) < 0) return false;
        }
        const int capacity = swr_get_out_samples(resampler.get(), frame->nb_samples);
        pcm.resize(static_cast<size_t>(capacity) * channels * 2);
        uint8_t* out[1] = {pcm.data()};
        const int samples = swr_convert(resampler.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
        if (samples > 0) bytes += int64_t{samples} * channels * 2;
        return true;
    }
};

// Sends packet (null: the end) and converts every frame that comes out.
template <typename Side>
bool Decode(Side& side, const AVPacket* packet, AVFrame* frame) {
    if (avcodec_send_packet(side.codec.get(), packet) < 0) return true;
    while (avcodec_receive_frame(side.codec.get(), frame) == 0) {
        const bool ok = side.Take(frame);
        av_frame_unref(frame);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    VideoSide video;
    for (bool option = true; option && argc > 1;) {
        if (argc > 2 && std::strcmp(argv[1], "--queue") == 0) {
            video.queueFrames = static_cast<size_t>(std::atoi(argv[2]));
            argv += 2, argc -= 2;
        } else if (std::strcmp(argv[1], "--paced") == 0) {
            video.paced = true;
            argv += 1, argc -= 1;
        } else {
            option = false;
        }
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s [--queue FRAMES] [--paced] FILE [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const double cpu0 = bench::CpuSeconds();
    const double wall0 = bench::NowSeconds();

    bench::FormatPtr format = bench::OpenInput(argv[1]);
    if (!format) return 1;
    AudioSide audio;
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            video.codec = bench::OpenDecoder(stream);
            video.timeBase = stream->time_base;
            if (video.codec) videoIndex = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            audio.codec = bench::OpenDecoder(stream);
            audioIndex = audio.codec ? static_cast<int>(i) : -1;
        }
    }
    if (argc == 4) video.width = std::atoi(argv[2]) & ~15, video.height = std::atoi(argv[3]);

    bench::PacketPtr packet(av_packet_alloc());
    bench::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return 1;
    video.start = bench::NowSeconds();
    bool ok = true;
    while (ok && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex) ok = Decode(video, packet.get(), frame.get());
        else if (packet->stream_index == audioIndex) ok = Decode(audio, packet.get(), frame.get());
        av_packet_unref(packet.get());
    }
    if (ok && videoIndex >= 0) ok = Decode(video, nullptr, frame.get());
    while (ok && !video.queue.empty()) ok = video.Release();
    if (ok && audioIndex >= 0) ok = Decode(audio, nullptr, frame.get());
    if (!ok) return 1;

    std::printf("cpu_s=%.4f\nwall_s=%.4f\npeak_rss_kib=%lld\npictures=%ld\npcm_bytes=%lld\n",
                bench::CpuSeconds() - cpu0, bench::NowSeconds() - wall0,
                static_cast<long long>(bench::PeakResidentKiB()), video.pictures, audio.bytes);
    return 0;
}
