// Runs the mgthumb program as a person would and looks at what it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ffmpeg_ptr.h"

#include "mgthumb_run.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace fs = std::filesystem;

namespace {

// The picture of a PNG file as RGB24 rows, the top row first, decoded by
// FFmpeg; empty when it is no 160 x 120 PNG.
std::vector<uint8_t> PngPixels(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return {};
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    const ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    const ffmpeg::PacketPtr packet(av_packet_alloc());
    const ffmpeg::FramePtr frame(av_frame_alloc());
    if (!context || avcodec_open2(context.get(), codec, nullptr) < 0 || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return {};
    std::copy(bytes.begin(), bytes.end(), packet->data);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) return {};
    if (frame->width != 160 || frame->height != 120 || frame->format != AV_PIX_FMT_RGB24) return {};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 120; ++y) rgb.insert(rgb.end(), frame->data[0] + y * frame->linesize[0], frame->data[0] + y * frame->linesize[0] + 160 * 3);
    return rgb;
}

// The thumbnail BMP's picture as RGB24 rows, the top row first: its rows are
// stored bottom up, each pixel blue, green, red.
std::vector<uint8_t> BmpPixels(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() != 57654) return {};
    std::vector<uint8_t> rgb;
    for (int y = 119; y >= 0; --y) {
        const uint8_t* row = bytes.data() + 54 + y * 160 * 3;
        for (int x = 0; x < 160; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return rgb;
}

int FilesUnder(const std::string& dir) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) files += entry.is_regular_file();
    return files;
}

TEST(Mgthumb, FolderGivesOneThumbnailPerVideoAndSaysWhyTheRestWereSkipped) {
    TempDir folder;
    TempDir out;
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), folder.File("wide.mp4"));
    fs::copy_file(MediaPath("preview_halves_480x854.mp4"), folder.File("tall.mp4"));
    fs::copy_file(MediaPath("tone_440_stereo_3s.wav"), folder.File("tone.wav"));
    std::ofstream(folder.File("readme.txt")) << "Holiday clips, sorted by day.\n";

    const RunResult run = Mgthumb(Quoted(folder.path()) + " -o " + Quoted(out.path()));
    EXPECT_EQ(run.exitCode, 1) << "a file that is not media is a failure: " << run.output;
    EXPECT_TRUE(IsThumbnail(out.File("wide.mp4.bmp")));
    EXPECT_TRUE(IsThumbnail(out.File("tall.mp4.bmp")));
    EXPECT_EQ(FilesUnder(out.path()), 2);
    EXPECT_NE(run.output.find("tone.wav: no video stream"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("readme.txt: not a media file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("made 2 of 4"), std::string::npos) << run.output;
}

TEST(Mgthumb, SoundWithoutPictureIsSkippedWithoutFailing) {
    TempDir folder;
    TempDir out;
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), folder.File("wide.mp4"));
    fs::copy_file(MediaPath("tone_440_stereo_3s.wav"), folder.File("tone.wav"));
    const RunResult run = Mgthumb(Quoted(folder.path()) + " -o " + Quoted(out.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(out.File("wide.mp4.bmp")));
    EXPECT_NE(run.output.find("tone.wav: no video stream"), std::string::npos) << run.output;
}

TEST(Mgthumb, PngHoldsTheSamePictureAsTheBmp) {
    TempDir dir;
    const std::string video = dir.File("clip.webm");
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), video);
    // Named by the second path, by -o, and for every input by --format.
    const struct {
        std::string args, png;
    } cases[] = {
        {Quoted(video) + " " + Quoted(dir.File("out.png")), dir.File("out.png")},
        {"-o " + Quoted(dir.File("o.PNG")) + " " + Quoted(video), dir.File("o.PNG")},
        {"--format png " + Quoted(video), video + ".png"},
    };
    RunResult run = Mgthumb(Quoted(video) + " " + Quoted(dir.File("out.bmp")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint8_t> bmp = BmpPixels(dir.File("out.bmp"));
    ASSERT_EQ(bmp.size(), 160u * 120 * 3);
    for (const auto& c : cases) {
        run = Mgthumb(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args << ": " << run.output;
        EXPECT_EQ(run.output.find(".webm.bmp"), std::string::npos) << "no BMP beside the input: " << run.output;
        EXPECT_TRUE(PngPixels(c.png) == bmp) << c.args << ": not the BMP's picture";
    }
    EXPECT_FALSE(fs::exists(video + ".bmp"));
}

TEST(Mgthumb, RecursesIntoFoldersOnlyWithR) {
    TempDir folder;
    TempDir out;
    fs::create_directories(folder.File("2024/june"));
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), folder.File("top.mp4"));
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), folder.File("2024/june/deep.mp4"));
    RunResult run = Mgthumb(Quoted(folder.path()) + " -o " + Quoted(out.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FilesUnder(out.path()), 1) << "without -r, the folders inside are left alone";

    run = Mgthumb("-r --format png " + Quoted(folder.path()) + " -o " + Quoted(out.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(PngPixels(out.File("top.mp4.png")).empty());
    EXPECT_FALSE(PngPixels(out.File("2024/june/deep.mp4.png")).empty()) << "kept in its place under -o";
    // Beside each input without -o; the thumbnails made are not inputs.
    run = Mgthumb("-r " + Quoted(folder.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(folder.File("2024/june/deep.mp4.bmp")));
    run = Mgthumb("-r " + Quoted(folder.path()));
    EXPECT_NE(run.output.find("made 2 of 2"), std::string::npos) << run.output;
}

// A link is named for itself: named after where it points, the thumbnail
// of a link to a file elsewhere was written outside -o.
TEST(Mgthumb, LinkInAFolderGetsTheThumbnailOfItsOwnName) {
    TempDir elsewhere;
    TempDir folder;
    TempDir out;
    fs::copy_file(MediaPath("h264_320x240_1s.mp4"), elsewhere.File("target.mp4"));
    fs::create_directories(folder.File("inner"));
    fs::create_symlink(elsewhere.File("target.mp4"), folder.File("inner/linked.mp4"));
    RunResult run = Mgthumb("-r -o " + Quoted(out.path()) + " " + Quoted(folder.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(out.File("inner/linked.mp4.bmp"))) << run.output;
    EXPECT_EQ(FilesUnder(out.path()), 1) << run.output;
    run = Mgthumb("-r " + Quoted(folder.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(folder.File("inner/linked.mp4.bmp"))) << "beside the link: " << run.output;
    EXPECT_EQ(FilesUnder(elsewhere.path()), 1) << "nothing beside the target";
}

TEST(Mgthumb, OutputFileNamesOneThumbnail) {
    TempDir dir;
    const std::string video = dir.File("clip.mp4");
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), video);
    const RunResult run = Mgthumb("-o " + Quoted(dir.File("one.bmp")) + " " + Quoted(video) + " " + Quoted(video));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("give one video file"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir.File("one.bmp")));
}

TEST(Mgthumb, SingleFileGoesBesideItOrWhereToldTo) {
    TempDir dir;
    const std::string video = dir.File("clip.mp4");
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), video);
    RunResult run = Mgthumb(Quoted(video));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(video + ".bmp"));

    run = Mgthumb(Quoted(video) + " " + Quoted(dir.File("picked name.bmp")));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(dir.File("picked name.bmp")));
}

TEST(Mgthumb, NothingMadeExitsWithTheReasonInWords) {
    TempDir dir;
    // Nothing ever writes into it: reading it would wait for ever.
    const std::string pipe = dir.File("pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {MediaPath("tone_440_stereo_3s.wav"), "no video stream"},
        {dir.File("missing.mp4"), "no such file"},
        {MediaPath("engine_not_media.txt"), "not a media file"},
        {pipe, "not a regular file"},
    };
    for (const Case& c : cases) {
        const RunResult run = Mgthumb(Quoted(c.path) + " -o " + Quoted(dir.path()));
        EXPECT_NE(run.exitCode, 0) << c.path;
        EXPECT_NE(run.output.find(c.path + ": " + c.reason), std::string::npos) << run.output;
        // The path itself may hold the word (a checkout under .../decode/).
        std::string words = run.output;
        for (size_t at; (at = words.find(c.path)) != std::string::npos;) words.erase(at, c.path.size());
        EXPECT_EQ(words.find("code"), std::string::npos) << "no bare numbers: " << run.output;
    }
    fs::remove(pipe);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Mgthumb, BadCommandLinesShowTheUsage) {
    for (const char* args : {"", "-o", "--frobnicate clip.mp4", "--format jpeg clip.mp4"}) {
        const RunResult run = Mgthumb(args);
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_NE(run.output.find("usage: mgthumb"), std::string::npos) << args;
    }
}

}  // namespace
