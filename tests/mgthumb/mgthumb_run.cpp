/*
 * Runs the program through a shell and reads back the files it leaves, so that tests can judge
 * them by exit code, bytes or pixels. Failures come back as values, not exceptions: an exit code
 * of -1, an empty vector, false, or a 0 x 0 picture.
 */
#include "mgthumb_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/ffmpeg_ptr.h"

RunResult Mgthumb(const std::string& args) {
    const std::string command = std::string(MGTHUMB_PATH) + " " + args + " 2>&1";
    RunResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) run.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep spaces, # and $ literal for the shell; path itself must hold no single quote.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsThumbnail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    // 57654 is 54 bytes of headers plus 160 * 120 * 3 of pixels. exists() goes first because
    // file_size() throws when there is no file.
    return std::filesystem::exists(path) && std::filesystem::file_size(path) == 57654 && magic[0] == 'B' &&
           magic[1] == 'M';
}

PngPicture ReadPng(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return {};
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    const ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    const ffmpeg::PacketPtr packet(av_packet_alloc());
    const ffmpeg::FramePtr frame(av_frame_alloc());
    if (!context || avcodec_open2(context.get(), codec, nullptr) < 0 ||
        av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return {};
    // av_new_packet has also allocated the zeroed padding that FFmpeg's decoders may read past the
    // data.
    std::copy(bytes.begin(), bytes.end(), packet->data);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0)
        return {};
    // Grey, palette or alpha PNGs are not converted; they count as no picture.
    if (frame->format != AV_PIX_FMT_RGB24) return {};
    PngPicture picture{frame->width, frame->height, {}};
    for (int y = 0; y < frame->height; ++y) {
        // linesize may exceed width * 3 for alignment, so rows are copied singly to leave rgb
        // packed as At() expects.
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        picture.rgb.insert(picture.rgb.end(), row, row + frame->width * 3);
    }
    return picture;
}
