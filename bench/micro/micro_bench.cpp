// Hot paths of the library, each beside the same work done directly with
// FFmpeg or the C library where there is one:
//   picture conversion (1080p to 720p, at the source size, and turned a
//   quarter for display against the unturned floor), one ReadPcm
//   pull of 8192 bytes, one thumbnail drawing step.
//   micro_bench --clip=PATH [benchmark options]
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "micro_media.h"
#include "preview/preview_builder.h"

namespace {

using bench::MicroMedia;

// One conversion of the decoded picture into the output bitmap: the render
// thread's RenderNextFrame, here on the last picture again so that the
// decoder is left out.
void BM_ConvertPicture(benchmark::State& state) {
    MicroMedia media;
    VideoDecoder decoder;
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    if (!media.ok() || (decoder.Open(media.Stream(AVMEDIA_TYPE_VIDEO)), !media.DecodePicture(decoder, width, height))) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(decoder.RenderNextFrame(true).picture);
}

// The same conversion of a picture its stream says to show turned a quarter,
// to the turned size: the scaling and the turn.
void BM_ConvertTurnedPicture(benchmark::State& state) {
    MicroMedia media;
    VideoDecoder decoder;
    AVStream* stream = media.ok() ? media.Stream(AVMEDIA_TYPE_VIDEO) : nullptr;
    auto* matrix = stream ? reinterpret_cast<int32_t*>(
                                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)))
                          : nullptr;
    if (!matrix) {
        state.SkipWithError("no video");
        return;
    }
    av_display_rotation_set(matrix, 90);
    decoder.Open(stream);
    if (!media.DecodePicture(decoder, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(decoder.RenderNextFrame(true).picture);
}

// The same conversion with libswscale alone, into a buffer of the same size.
void BM_FloorConvertPicture(benchmark::State& state) {
    MicroMedia media;
    VideoDecoder decoder;
    if (!media.ok() || (decoder.Open(media.Stream(AVMEDIA_TYPE_VIDEO)), !media.DecodePicture(decoder, 0, 0))) {
        state.SkipWithError("no picture");
        return;
    }
    const AVFrame* frame = decoder.LastFrame();
    const int width = state.range(0) ? static_cast<int>(state.range(0)) : frame->width & ~15;
    const int height = state.range(1) ? static_cast<int>(state.range(1)) : frame->height;
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                     height, AV_PIX_FMT_BGR24, frame->width >= width ? SWS_BICUBIC : SWS_GAUSS,
                                     nullptr, nullptr, nullptr);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    uint8_t* planes[4] = {pixels.data()};
    int lines[4] = {width * 3};
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, lines));
    sws_freeContext(sws);
}

constexpr int kPull = 8192;

// One pull of the sound output's feed thread, a quarter of its buffer.
void BM_ReadPcm(benchmark::State& state) {
    MicroMedia media;
    AudioDecoder decoder;
    if (!media.ok() || decoder.Open(media.Stream(AVMEDIA_TYPE_AUDIO)) <= 0.0) {
        state.SkipWithError("no sound");
        return;
    }
    std::vector<uint8_t> buffer(kPull);
    for (auto _ : state) {
        if (decoder.GetQueuedBytes() < kPull) {
            state.PauseTiming();
            const bool queued = media.QueuePcm(decoder, 64 * kPull);
            state.ResumeTiming();
            if (!queued) {
                state.SkipWithError("no PCM");
                break;
            }
        }
        benchmark::DoNotOptimize(decoder.ReadPcm(buffer.data(), kPull));
    }
}

// Copying the same bytes is all a pull has to do.
void BM_FloorCopyPcm(benchmark::State& state) {
    std::vector<uint8_t> from(64 * kPull, 1), to(kPull);
    size_t offset = 0;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data() + offset, kPull);
        offset = (offset + kPull) % from.size();
        benchmark::DoNotOptimize(to.data());
    }
}

// One drawing step of a thumbnail: the decoder's picture at the fitted size
// scaled into the 160 x 120 bitmap and read back.
void BM_ThumbnailDraw(benchmark::State& state) {
    MicroMedia media;
    VideoDecoder decoder;
    PreviewBuilder builder;
    AVStream* stream = media.ok() ? media.Stream(AVMEDIA_TYPE_VIDEO) : nullptr;
    if (!stream) {
        state.SkipWithError("no video");
        return;
    }
    decoder.Open(stream);
    builder.FitRect(stream->codecpar->width, stream->codecpar->height, PreviewBuilder::kWidth, PreviewBuilder::kHeight);
    const RECT& fit = builder.GetFitRect();
    if (!media.DecodePicture(decoder, fit.right - fit.left, fit.bottom - fit.top)) {
        state.SkipWithError("no picture");
        return;
    }
    AVFrame* picture = decoder.RenderNextFrame(true).picture;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = PreviewBuilder::kWidth;
    info.biHeight = PreviewBuilder::kHeight;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = PreviewBuilder::kImageSize;
    std::vector<uint8_t> pixels(PreviewBuilder::kImageSize);
    for (auto _ : state) benchmark::DoNotOptimize(builder.ScaleToPreview(&decoder, picture, &info, pixels.data()));
}

BENCHMARK(BM_ConvertPicture)->Name("convert_1080p_to_720p")->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorConvertPicture)->Name("floor_convert_1080p_to_720p")->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertTurnedPicture)->Name("convert_1080p_turned_to_720x1280")->Args({720, 1280})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertPicture)->Name("convert_1080p_source")->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorConvertPicture)->Name("floor_convert_1080p_source")->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPcm)->Name("read_pcm_8192")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorCopyPcm)->Name("floor_read_pcm_8192")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThumbnailDraw)->Name("thumbnail_draw")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--clip=", 7) == 0) bench::g_clipPath = argv[i] + 7;
        else rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
