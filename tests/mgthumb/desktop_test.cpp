// mgthumb as a file manager's thumbnailer: the installed .thumbnailer
// entry's Exec line run as a file manager runs it, file URIs for inputs, and
// outputs written exactly where they are named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "base/ffmpeg_ptr.h"
#include "mgthumb_run.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// A file URI as GLib writes one: every byte outside the unreserved set and
// "/" percent-encoded, so a space is %20 and "é" is %C3%A9.
std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || std::string("-._~/").find(static_cast<char>(c)) != std::string::npos) {
            uri += static_cast<char>(c);
        } else {
            uri += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return uri;
}

// The keys of a desktop entry's [Thumbnailer Entry] group.
std::map<std::string, std::string> EntryKeys(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) inGroup = line == "[Thumbnailer Entry]";
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// The Exec line's arguments as a file manager takes them: split at spaces,
// a double-quoted argument whole (with \" \` \$ \\ inside), then the field
// codes replaced within each argument.
std::vector<std::string> ExecArguments(const std::string& exec, const std::map<char, std::string>& fields) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    for (std::string& w : words) {
        std::string expanded;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%' || i + 1 == w.size()) {
                expanded += w[i];
                continue;
            }
            const char code = w[++i];
            expanded += code == '%' ? "%" : fields.count(code) ? fields.at(code) : "";
        }
        w = expanded;
    }
    return words;
}

// Runs argv without a shell, as a file manager spawns it; its output goes
// into log.
int Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The first picture of a video as RGB24 at its stored size, by FFmpeg alone.
PngPicture FirstPicture(const std::string& path) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0) return {};
    const ffmpeg::InputPtr format(opened);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0) return {};
    const ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(context.get(), format->streams[stream]->codecpar);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
    const ffmpeg::PacketPtr packet(av_packet_alloc());
    const ffmpeg::FramePtr frame(av_frame_alloc());
    bool got = false;
    while (!got && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context.get(), packet.get()) >= 0) {
            got = avcodec_receive_frame(context.get(), frame.get()) >= 0;
        }
        av_packet_unref(packet.get());
    }
    if (!got) {
        avcodec_send_packet(context.get(), nullptr);
        got = avcodec_receive_frame(context.get(), frame.get()) >= 0;
    }
    if (!got) return {};
    PngPicture picture{frame->width, frame->height, std::vector<uint8_t>(size_t(frame->width) * frame->height * 3)};
    const ffmpeg::SwsContextPtr sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                   frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                                   nullptr, nullptr));
    uint8_t* planes[4] = {picture.rgb.data()};
    int strides[4] = {frame->width * 3};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return picture;
}

// Whether the picture matches the reference at the same places of each:
// the middles of an 8 x 8 grid's cells and the four corners.
std::string Mismatches(const PngPicture& picture, const PngPicture& reference) {
    std::ostringstream found;
    std::vector<std::pair<double, double>> places;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) places.push_back({(i + 0.5) / 8, (j + 0.5) / 8});
    for (double fx : {0.0, 0.999})
        for (double fy : {0.0, 0.999}) places.push_back({fx, fy});
    for (const auto& [fx, fy] : places) {
        const uint8_t* p = picture.At(int(fx * picture.width), int(fy * picture.height));
        const uint8_t* r = reference.At(int(fx * reference.width), int(fy * reference.height));
        for (int c = 0; c < 3; ++c) {
            if (std::abs(p[c] - r[c]) > 48) {
                found << " at " << fx << ", " << fy << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                      << " for " << int(r[0]) << "," << int(r[1]) << "," << int(r[2]) << ";";
                break;
            }
        }
    }
    return found.str();
}

// The tree installed once for every case, as `cmake --install` leaves it.
class Thumbnailer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = new TempDir;
        const std::string command = std::string(MG_CMAKE) + " --install " + Quoted(MG_BUILD_DIR) + " --prefix " +
                                    Quoted(s_prefix->path()) + " >/dev/null";
        s_installed = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_installed) << "cmake --install failed"; }

    static std::string EntryPath() { return s_prefix->File("share/thumbnailers/mgthumb.thumbnailer"); }

    // The entry's Exec line run on a copy of medium named name, into an
    // output named as GNOME names it (made empty first, as it does): the
    // exit code, with the output's picture in *picture.
    static int RunEntry(const std::string& medium, const std::string& name, int size, PngPicture* picture,
                        std::string* log) {
        TempDir dir;
        const std::string input = dir.File(name);
        fs::copy_file(MediaPath(medium), input);
        const std::string output = dir.File(".gnome_thumbnail.0WOIDU");
        std::ofstream{output};
        const std::vector<std::string> argv = ExecArguments(
            EntryKeys(EntryPath())["Exec"], {{'s', std::to_string(size)}, {'u', FileUri(input)}, {'i', input}, {'o', output}});
        const int exitCode = Spawn(argv, dir.File("log"));
        *log = Text(dir.File("log"));
        *picture = ReadPng(output);
        // Nothing else beside them: no folder, no second name.
        int others = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) others += entry.path().filename().string() != "log";
        EXPECT_EQ(others, 2) << name << ": only the input and the output";
        return exitCode;
    }

    static inline TempDir* s_prefix = nullptr;
    static inline bool s_installed = false;
};

TEST_F(Thumbnailer, EntryIsInstalledAndNamesTheInstalledProgram) {
    std::map<std::string, std::string> keys = EntryKeys(EntryPath());
    const std::string program = s_prefix->File("bin/mgthumb");
    EXPECT_EQ(keys["TryExec"], program);
    const std::vector<std::string> argv = ExecArguments(keys["Exec"], {});
    ASSERT_FALSE(argv.empty()) << keys["Exec"];
    EXPECT_EQ(argv[0], program);
    for (const char* code : {"%s", "%o"}) EXPECT_NE(keys["Exec"].find(code), std::string::npos) << code;
    EXPECT_TRUE(keys["Exec"].find("%u") != std::string::npos || keys["Exec"].find("%i") != std::string::npos);
}

// Each MIME type the entry claims is one whose medium the tests make and the
// installed program thumbnails; and every such type is claimed.
TEST_F(Thumbnailer, ClaimsTheTypesItReadsAndNoOthers) {
    const std::map<std::string, std::string> kMedia = {
        {"video/mp4", "h264_320x240_1s.mp4"},
        {"video/quicktime", "h264_frame_numbers_pcm_8s.mov"},
        {"video/x-matroska", "vp9_320x240_1s.mkv"},
        {"video/webm", "rel_vp8_vorbis.webm"},
        {"video/mp2t", "mpeg2_352x288_1s.ts"},
        {"video/mpeg", "mpeg2_frame_numbers_gop12.mpg"},
        {"video/x-msvideo", "mjpeg_320x240_1s.avi"},
        {"video/x-flv", "rel_flv1_adpcm.flv"},
        {"video/ogg", "rel_theora_opus.ogg"},
    };
    std::set<std::string> claimed;
    std::istringstream list(EntryKeys(EntryPath())["MimeType"]);
    for (std::string type; std::getline(list, type, ';');) {
        if (!type.empty()) claimed.insert(type);
    }
    std::set<std::string> known;
    for (const auto& [type, medium] : kMedia) known.insert(type);
    EXPECT_EQ(claimed, known);
    for (const auto& [type, medium] : kMedia) {
        PngPicture picture;
        std::string log;
        EXPECT_EQ(RunEntry(medium, "clip" + fs::path(medium).extension().string(), 128, &picture, &log), 0)
            << type << ": " << log;
        EXPECT_EQ(std::max(picture.width, picture.height), 128) << type << ": " << log;
    }
}

// A portrait video (stored on its side, turned by its container) and
// anamorphic ones (pixels wider than high): the PNG has the long side asked
// for at the shape they are shown at, without bands, and shows what the
// reference shows at each place. A reference is the same picture with its
// turn done by ffmpeg's own filters; stretching moves nothing from its place.
TEST_F(Thumbnailer, ExecLineMakesThePictureAtItsDisplayedShape) {
    const struct {
        const char* medium;
        const char* name;
        const char* reference;
        int size, width, height;
    } cases[] = {
        {"orient_rotate_90.mp4", "portrait clip \xC3\xA9t\xC3\xA9.mp4", "orient_ref_rotate_90.mp4", 256, 192, 256},
        {"aspect_quadrants_16_11.mp4", "anamorphic 16:11 #1.mp4", "aspect_quadrants_16_11.mp4", 256, 256, 144},
        {"aspect_quadrants_4_3.mkv", "anamorphic 4:3 \xC3\xBC.mkv", "aspect_quadrants_4_3.mkv", 128, 128, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        std::string log;
        EXPECT_EQ(RunEntry(c.medium, c.name, c.size, &picture, &log), 0) << log;
        EXPECT_EQ(picture.width, c.width) << log;
        EXPECT_EQ(picture.height, c.height) << log;
        const PngPicture reference = FirstPicture(MediaPath(c.reference));
        ASSERT_GT(reference.width, 0);
        if (picture.width > 0) {
            EXPECT_EQ(Mismatches(picture, reference), "");
        }
    }
}

// Inputs as file URIs, percent-encoded, in every form a local file has; a
// URI that names no local file is refused in words.
TEST(MgthumbUris, FileUrisNameLocalFilesAndOthersAreRefused) {
    TempDir dir;
    const std::string video = dir.File("take 2: caf\xC3\xA9 100%.mp4");
    fs::copy_file(MediaPath("h264_320x240_1s.mp4"), video);
    const std::string encoded = FileUri(video).substr(7);  // the path part, /...
    // The same escapes in lower-case hexadecimal digits.
    std::string lower = encoded;
    for (size_t at = lower.find('%'); at != std::string::npos; at = lower.find('%', at + 1)) {
        for (size_t digit = at + 1; digit <= at + 2; ++digit) lower[digit] = static_cast<char>(std::tolower(lower[digit]));
    }
    const struct {
        std::string input;
        int exitCode;
        std::string words;
    } cases[] = {
        {"file://" + encoded, 0, ""},
        {"file://localhost" + encoded, 0, ""},
        {"FILE://LocalHost" + encoded, 0, ""},
        {"file:" + encoded, 0, ""},
        {"file://" + lower, 0, ""},
        {video, 0, ""},
        {"sftp://nas" + encoded, 2, "only local files can be read, not sftp: URIs"},
        {"https://example.org/clip.mp4", 2, "only local files can be read, not https: URIs"},
        {"file://nas" + encoded, 2, "the file is on another machine (nas)"},
        {"file://" + encoded + "%2", 2, "not a well-formed file URI"},
        {"file://" + encoded + "%zz", 2, "not a well-formed file URI"},
        {"file://" + encoded + "%00.mp4", 2, "not a well-formed file URI"},
        {"file://" + encoded + "#t=10", 2, "not a well-formed file URI"},
        {"file://" + encoded + ".missing", 1, "no such file"},
    };
    for (const auto& c : cases) {
        TempDir out;
        const RunResult run = Mgthumb("-s 64 " + Quoted(c.input) + " " + Quoted(out.File("thumb")));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.input << ": " << run.output;
        EXPECT_EQ(ReadPng(out.File("thumb")).width, c.exitCode == 0 ? 64 : 0) << c.input << ": " << run.output;
        if (!c.words.empty()) {
            EXPECT_NE(run.output.find(c.words), std::string::npos) << c.input << ": " << run.output;
        }
        EXPECT_EQ(run.output.find("usage:"), std::string::npos) << c.input << ": the command line was right";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing beside it";
}

// With -s the output named is written as a PNG whatever its name: no
// extension added, no folder made; a second path that already holds a
// file is an input, not an output to write over.
TEST(MgthumbSize, OutputIsAPngUnderTheNameGiven) {
    const struct {
        std::string args;  // {v} the video, {d} a fresh folder
        std::string png;   // the file that must be a PNG, under {d}
    } cases[] = {
        {"-s 96 {v} {d}/thumb", "thumb"},
        {"-s 96 {v} {d}/.gnome_thumbnail.0WOIDU", ".gnome_thumbnail.0WOIDU"},
        {"-s 96 {v} {d}/empty", "empty"},
        {"-s 96 {v} {d}/old", "old"},
        {"-s 96 {v} {d}/out.jpg", "out.jpg"},
        {"-s 96 {v} {d}/out.bmp", "out.bmp"},
        {"-s 96 -o {d}/thumb {v}", "thumb"},
        {"--size=96 -o {d}/out.jpg {v}", "out.jpg"},
        {"-s96 -o {d}/ {v}", "clip.mp4.png"},
    };
    for (const auto& c : cases) {
        TempDir dir, inputs;
        const std::string video = inputs.File("clip.mp4");
        fs::copy_file(MediaPath("preview_halves_854x480.mp4"), video);
        std::ofstream{dir.File("empty")};
        // A thumbnail from before, of another picture: written over.
        fs::copy_file(MediaPath("two_colours_64x64.png"), dir.File("old"));
        std::string args = c.args;
        for (size_t at; (at = args.find("{d}")) != std::string::npos;) args.replace(at, 3, dir.path());
        for (size_t at; (at = args.find("{v}")) != std::string::npos;) args.replace(at, 3, Quoted(video));
        const RunResult run = Mgthumb(args);
        EXPECT_EQ(run.exitCode, 0) << c.args << ": " << run.output;
        const PngPicture picture = ReadPng(dir.File(c.png));
        EXPECT_EQ(picture.width, 96) << c.args << ": " << run.output;
        EXPECT_EQ(picture.height, 53) << c.args;  // 854 x 480 fitted: 96 / 1.779 truncated
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
        EXPECT_EQ(files, c.png == "empty" || c.png == "old" ? 2u : 3u) << c.args << ": one PNG more, nothing else";
        EXPECT_EQ(std::distance(fs::directory_iterator(inputs.path()), fs::directory_iterator()), 1) << c.args;
    }

    // Two videos: each gets a PNG of its own, and neither is written over.
    TempDir dir;
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), dir.File("a.mp4"));
    fs::copy_file(MediaPath("h264_320x240_1s.mp4"), dir.File("b.mp4"));
    const std::vector<uint8_t> b = ReadBytes(dir.File("b.mp4"));
    const RunResult run = Mgthumb("-s 64 " + Quoted(dir.File("a.mp4")) + " " + Quoted(dir.File("b.mp4")));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadPng(dir.File("a.mp4.png")).width, 64) << run.output;
    EXPECT_EQ(ReadPng(dir.File("b.mp4.png")).width, 64) << run.output;
    EXPECT_TRUE(ReadBytes(dir.File("b.mp4")) == b);
}

// The library opens no path of two bytes or less; a file manager's
// thumbnailer run in the file's own folder may still be given "a".
TEST(MgthumbSize, ShortNamesInTheCurrentFolderOpen) {
    TempDir dir;
    fs::copy_file(MediaPath("h264_320x240_1s.mp4"), dir.File("a"));
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const RunResult sized = Mgthumb("-s 32 a b");
    const RunResult library = Mgthumb("a");
    fs::current_path(before);
    EXPECT_EQ(sized.exitCode, 0) << sized.output;
    EXPECT_EQ(ReadPng(dir.File("b")).width, 32) << sized.output;
    EXPECT_EQ(library.exitCode, 0) << library.output;
    EXPECT_TRUE(IsThumbnail(dir.File("a.bmp"))) << library.output;
}

TEST(MgthumbSize, SizeMustBeAWholeNumberFromOneTo4096) {
    TempDir dir;
    const struct {
        std::string option;
        int exitCode;
    } cases[] = {
        {"-s 0", 2}, {"-s 4097", 2}, {"-s big", 2}, {"-s 12.5", 2}, {"--size=", 2}, {"-s 64 --format bmp", 2},
        {"-s 1", 0}, {"-s 4096", 0}, {"--size 64 --format png", 0},
    };
    for (const auto& c : cases) {
        const std::string out = dir.File("thumb");
        fs::remove(out);
        const RunResult run = Mgthumb(c.option + " " + Quoted(MediaPath("h264_320x240_1s.mp4")) + " " + Quoted(out));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.option << ": " << run.output;
        EXPECT_EQ(fs::exists(out), c.exitCode == 0) << c.option;
    }
}

}  // namespace
