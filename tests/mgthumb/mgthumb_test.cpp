// Runs the mgthumb program as a person would and looks at what it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mgthumb_run.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace fs = std::filesystem;

namespace {

// The picture of a PNG file as RGB24 rows, the top row first; empty when
// it is no 160 x 120 PNG.
std::vector<uint8_t> PngPixels(const std::string& path) {
    PngPicture picture = ReadPng(path);
    if (picture.width != 160 || picture.height != 120) return {};
    return std::move(picture.rgb);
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

// A folder as people have it: videos with notes, subtitles, a poster and a
// file left empty. What holds no picture or is no media is skipped with a
// note, by what the probe finds in it, whatever its name; only damaged media
// fail the run, with one worker as with several.
TEST(Mgthumb, FolderGivesOneThumbnailPerVideoAndFailsOnlyForDamagedMedia) {
    const std::vector<uint8_t> clip = ReadBytes(MediaPath("h264_320x240_1s.mp4"));
    const auto fill = [&](const TempDir& folder, bool damaged) {
        fs::copy_file(MediaPath("preview_halves_854x480.mp4"), folder.File("wide.mp4"));
        fs::copy_file(MediaPath("preview_halves_480x854.mp4"), folder.File("tall.mp4"));
        fs::copy_file(MediaPath("picture_320x240.jpg"), folder.File("poster.jpg"));
        fs::copy_file(MediaPath("tone_440_stereo_3s.wav"), folder.File("tone.wav"));
        std::ofstream(folder.File("readme.txt")) << "Holiday clips, sorted by day.\n";
        std::ofstream(folder.File("movie.nfo")) << "<?xml version=\"1.0\"?>\n<movie><title>Holiday</title></movie>\n";
        std::ofstream(folder.File("wide.srt")) << "1\n00:00:00,000 --> 00:00:01,000\nHello.\n\n";
        std::ofstream(folder.File("later.mp4"));
        // Named for what they are not.
        fs::copy_file(MediaPath("h264_320x240_1s.mp4"), folder.File("clip.txt"));
        std::ofstream(folder.File("notes.mp4")) << "Not a video, whatever its name says.\n";
        if (!damaged) return;
        // Cut short in the middle of its samples, before its index.
        std::ofstream(folder.File("cut.mp4"), std::ios::binary).write(reinterpret_cast<const char*>(clip.data()), 3000);
        fs::copy_file(MediaPath("preview_no_samples.mp4"), folder.File("ends_early.mp4"));
    };
    const struct {
        const char* file;
        const char* note;  // empty for a thumbnail made
    } kept[] = {
        {"wide.mp4", ""},
        {"tall.mp4", ""},
        {"poster.jpg", ""},
        {"tone.wav", "skipped {}: no video stream"},
        {"readme.txt", "skipped {}: not a media file"},
        {"movie.nfo", "skipped {}: not a media file"},
        {"wide.srt", "skipped {}: no video stream"},
        {"later.mp4", "skipped {}: an empty file"},
        {"clip.txt", ""},
        {"notes.mp4", "skipped {}: not a media file"},
    }, damagedFiles[] = {
        {"cut.mp4", "failed {}: damaged or cut short: a QuickTime / MOV file that does not open"},
        {"ends_early.mp4", "failed {}: the file ends before its first picture"},
    };
    for (const bool damaged : {false, true}) {
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(damaged ? "with" : "without") + " damaged media, -j " + jobs);
            TempDir folder, out;
            fill(folder, damaged);
            const RunResult run = Mgthumb("-j " + std::string(jobs) + " " + Quoted(folder.path()) + " -o " + Quoted(out.path()));
            EXPECT_EQ(run.exitCode, damaged ? 1 : 0) << run.output;
            std::vector<std::pair<const char*, const char*>> files;
            for (const auto& k : kept) files.push_back({k.file, k.note});
            if (damaged)
                for (const auto& d : damagedFiles) files.push_back({d.file, d.note});
            int made = 0;
            for (const auto& [file, note] : files) {
                const std::string words = std::string(note);
                if (words.empty()) {
                    EXPECT_TRUE(IsThumbnail(out.File(std::string(file) + ".bmp"))) << file;
                    ++made;
                    continue;
                }
                const std::string expected = words.substr(0, words.find("{}")) + folder.File(file) + words.substr(words.find("{}") + 2);
                EXPECT_NE(run.output.find(expected), std::string::npos) << expected << " in: " << run.output;
            }
            EXPECT_EQ(FilesUnder(out.path()), made);
            const std::string count = "made 4 of " + std::to_string(files.size()) + " thumbnails, skipped 6, failed " +
                                      (damaged ? "2" : "0");
            EXPECT_NE(run.output.find(count), std::string::npos) << run.output;
        }
    }
}

// Files named one by one: a run fails when a media file failed, or when it
// made nothing and a named file was skipped; a folder with nothing to make
// a thumbnail of is no failure.
TEST(Mgthumb, ExitCodeTellsWhetherAMediaFileFailed) {
    TempDir dir, notes;
    const std::string video = dir.File("clip.mp4");
    fs::copy_file(MediaPath("h264_320x240_1s.mp4"), video);
    const std::vector<uint8_t> clip = ReadBytes(video);
    std::ofstream(dir.File("cut.mp4"), std::ios::binary).write(reinterpret_cast<const char*>(clip.data()), 3000);
    std::ofstream(dir.File("notes.txt")) << "To do: sort the clips.\n";
    std::ofstream(notes.File("notes.txt")) << "Nothing but notes here.\n";
    const struct {
        std::string args;
        int exitCode;
    } cases[] = {
        {Quoted(dir.File("notes.txt")), 1},
        {Quoted(video) + " " + Quoted(dir.File("notes.txt")), 0},
        {Quoted(video) + " " + Quoted(MediaPath("tone_440_stereo_3s.wav")), 0},
        {Quoted(video) + " " + Quoted(dir.File("cut.mp4")), 1},
        {Quoted(notes.path()), 0},
    };
    for (const auto& c : cases) {
        TempDir out;
        const RunResult run = Mgthumb("-o " + Quoted(out.path()) + " " + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << ": " << run.output;
    }
}

// Where thumbnails go is checked before anything is made: a folder that is
// not there is made only when asked for with a trailing slash, and a name
// that asks for a format mgthumb cannot write is refused.
TEST(Mgthumb, OutputsSayWhatIsWrongAndWriteNothingElsewhere) {
    const struct {
        std::string args;  // {d} is a fresh folder
        int exitCode;
        std::string words;
        std::string made;  // the one file made under {d}, if any
    } cases[] = {
        {"-o {d}/missing {v}", 2, "no such folder: {d}/missing", ""},
        {"-o {d}/missing {v} {v}", 2, "no such folder: {d}/missing", ""},
        {"-o {d}/missing/one.png {v}", 2, "no such folder: {d}/missing (for {d}/missing/one.png)", ""},
        {"{v} {d}/missing/one.bmp", 2, "no such folder: {d}/missing", ""},
        {"-o {d}/missing/ {v}", 0, "", "missing/clip.mp4.bmp"},
        {"-o {d}/missing/deeper/ {v}", 0, "", "missing/deeper/clip.mp4.bmp"},
        {"-o {d}/out.jpg {v}", 2, "unsupported output format: .jpg (use .bmp or .png)", ""},
        {"{v} {d}/out.jpg", 2, "unsupported output format: .jpg (use .bmp or .png)", ""},
        {"{v} {d}/out.webp", 2, "unsupported output format: .webp (use .bmp or .png)", ""},
        {"-o {d}/out.TIFF {v}", 2, "unsupported output format: .TIFF (use .bmp or .png)", ""},
        {"-o {d}/taken/ {v}", 1, "cannot make the folder {d}/taken", ""},
        {"{v} {d}/folder.png", 1, "cannot write {d}/folder.png: Is a directory", ""},
    };
    for (const auto& c : cases) {
        TempDir dir, inputs;
        const std::string video = inputs.File("clip.mp4");
        fs::copy_file(MediaPath("h264_320x240_1s.mp4"), video);
        std::ofstream(dir.File("taken")) << "a file where a folder would go\n";
        fs::create_directory(dir.File("folder.png"));
        const auto fill = [&](std::string text) {
            for (size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, dir.path());
            for (size_t at; (at = text.find("{v}")) != std::string::npos;) text.replace(at, 3, Quoted(video));
            return text;
        };
        const RunResult run = Mgthumb(fill(c.args));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << ": " << run.output;
        if (!c.words.empty()) {
            EXPECT_NE(run.output.find(fill(c.words)), std::string::npos) << c.args << ": " << run.output;
        }
        EXPECT_EQ(FilesUnder(dir.path()), c.made.empty() ? 1 : 2) << c.args << ": " << run.output;
        if (!c.made.empty()) {
            EXPECT_TRUE(IsThumbnail(dir.File(c.made))) << c.args;
        }
        EXPECT_EQ(FilesUnder(inputs.path()), 1) << c.args << ": nothing beside the input";
        if (c.made.empty()) {
            EXPECT_FALSE(fs::exists(dir.File("missing"))) << c.args << ": a folder made";
        }
    }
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
