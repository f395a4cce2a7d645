// Runs the mgthumb program as a person would and looks at what it leaves.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "support/test_media.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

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

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool IsThumbnail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    return fs::exists(path) && fs::file_size(path) == 57654 && magic[0] == 'B' && magic[1] == 'M';
}

TEST(Mgthumb, FolderGivesOneThumbnailPerVideoAndSaysWhyTheRestWereSkipped) {
    TempDir folder;
    TempDir out;
    fs::copy_file(MediaPath("preview_halves_854x480.mp4"), folder.File("wide.mp4"));
    fs::copy_file(MediaPath("preview_halves_480x854.mp4"), folder.File("tall.mp4"));
    fs::copy_file(MediaPath("tone_440_stereo_3s.wav"), folder.File("tone.wav"));
    std::ofstream(folder.File("readme.txt")) << "Holiday clips, sorted by day.\n";

    const RunResult run = Mgthumb(Quoted(folder.path()) + " -o " + Quoted(out.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(IsThumbnail(out.File("wide.mp4.bmp")));
    EXPECT_TRUE(IsThumbnail(out.File("tall.mp4.bmp")));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2);
    EXPECT_NE(run.output.find("tone.wav: no video stream"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("readme.txt: not a media file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("made 2 of 4"), std::string::npos) << run.output;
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
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {MediaPath("tone_440_stereo_3s.wav"), "no video stream"},
        {dir.File("missing.mp4"), "cannot be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const RunResult run = Mgthumb(Quoted(c.path) + " -o " + Quoted(dir.path()));
        EXPECT_NE(run.exitCode, 0) << c.path;
        EXPECT_NE(run.output.find(c.path + ": " + c.reason), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("code"), std::string::npos) << "no bare numbers: " << run.output;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Mgthumb, BadCommandLinesShowTheUsage) {
    for (const char* args : {"", "-o", "--frobnicate clip.mp4"}) {
        const RunResult run = Mgthumb(args);
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_NE(run.output.find("usage: mgthumb"), std::string::npos) << args;
    }
}

}  // namespace
