// mgthumb -j: thumbnails made by worker processes must come out as one
// process makes them, and a worker's end must not stop or hang the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "mgthumb_run.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "support/wait.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// Every file under dir by its path relative to dir, with its bytes.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadBytes(entry.path());
    }
    return files;
}

// The output with every mention of dir taken out, so that runs into two
// folders can be compared.
std::string Without(std::string output, const std::string& dir) {
    for (size_t at; (at = output.find(dir)) != std::string::npos;) output.erase(at, dir.size());
    return output;
}

// Videos, sound, files that are no media and files that fail, with a large
// video first in the order so that the files after it are done before it.
void FillMixedFolder(const TempDir& folder) {
    const struct {
        const char* name;
        const char* medium;
    } files[] = {
        {"a_large.mp4", "h264_1920x1080_2s.mp4"}, {"b_clip.mp4", "h264_320x240_1s.mp4"},
        {"c_tone.wav", "tone_440_stereo_3s.wav"}, {"d_notes.txt", "engine_not_media.txt"},
        {"e_ends_early.mp4", "preview_no_samples.mp4"}, {"f_no_streams.ffmeta", "preview_no_streams.ffmeta"},
        {"g_clip.mkv", "vp9_320x240_1s.mkv"}, {"h_clip.ts", "mpeg2_352x288_1s.ts"},
        {"i_clip.avi", "mjpeg_320x240_1s.avi"}, {"j_wide.mp4", "preview_halves_854x480.mp4"},
        {"k_still.png.mp4", "picture_320x240.png"}, {"deeper/l_tall.mp4", "preview_halves_480x854.mp4"},
    };
    fs::create_directories(folder.File("deeper"));
    for (const auto& file : files) fs::copy_file(MediaPath(file.medium), folder.File(file.name));
    std::ofstream(folder.File("m_empty.mp4"));
    const std::vector<uint8_t> clip = ReadBytes(MediaPath("h264_320x240_1s.mp4"));
    std::ofstream(folder.File("n_cut.mp4"), std::ios::binary).write(reinterpret_cast<const char*>(clip.data()), 3000);
}

TEST(MgthumbWorkers, FourWorkersMakeWhatOneMakesAndSayItInTheSameOrder) {
    TempDir folder;
    FillMixedFolder(folder);
    const std::string f = Quoted(folder.path());
    const std::string list = Quoted(folder.File("j_wide.mp4")) + " " + Quoted(folder.File("missing.mp4")) + " " +
                             Quoted(folder.File("d_notes.txt")) + " " + Quoted(folder.File("a_large.mp4")) + " " +
                             Quoted(folder.File("deeper")) + " " + Quoted(folder.File("b_clip.mp4"));
    const struct {
        std::string args;
        size_t made;
    } cases[] = {
        {"-r " + f, 8},
        {"--format png " + list, 4},
        {"-s 48 -r " + f, 8},
    };
    for (const auto& c : cases) {
        TempDir one, four;
        const RunResult byOne = Mgthumb("-j 1 -o " + Quoted(one.path()) + " " + c.args);
        const RunResult byFour = Mgthumb("-j 4 -o " + Quoted(four.path()) + " " + c.args);
        EXPECT_EQ(byOne.exitCode, 1) << c.args << ": " << byOne.output;
        EXPECT_EQ(byFour.exitCode, byOne.exitCode) << c.args << ": " << byFour.output;
        EXPECT_EQ(Without(byFour.output, four.path()), Without(byOne.output, one.path())) << c.args;
        const auto made = Tree(one.path());
        EXPECT_EQ(made.size(), c.made) << c.args << ": " << byOne.output;
        EXPECT_TRUE(Tree(four.path()) == made) << c.args << ": not the same files, byte for byte";
    }
}

TEST(MgthumbWorkers, JobCountMustBeAWholeNumberFromOne) {
    TempDir dir;
    const std::string videos = Quoted(MediaPath("h264_320x240_1s.mp4")) + " " + Quoted(MediaPath("vp9_320x240_1s.mkv"));
    const struct {
        std::string option;
        int exitCode;
    } cases[] = {
        {"-j 0", 2}, {"-j -2", 2}, {"-j two", 2}, {"-j 3x", 2}, {"-j 99999999999", 2}, {"--jobs=", 2},
        {"-j 3", 0}, {"-j3", 0},   {"--jobs 3", 0}, {"--jobs=3", 0},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.File("out"));
        const RunResult run = Mgthumb(c.option + " -o " + Quoted(dir.File("out/")) + " " + videos);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.option << ": " << run.output;
        const bool refused = c.exitCode == 2;
        EXPECT_EQ(run.output.find("usage: mgthumb") != std::string::npos, refused) << c.option << ": " << run.output;
        EXPECT_EQ(IsThumbnail(dir.File("out/vp9_320x240_1s.mkv.bmp")), !refused) << c.option;
    }
    // -j last, with nothing after it.
    const RunResult run = Mgthumb(videos + " -j");
    EXPECT_EQ(run.exitCode, 2) << run.output;
}

// What mgthumb shows on a terminal: standard output and standard error
// both on one.
std::string OnTerminal(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(MGTHUMB_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string output;
    if (pid < 0) return output;
    char chunk[4096];
    for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) output.append(chunk, static_cast<size_t>(n));
    close(terminal);
    waitpid(pid, nullptr, 0);
    return output;
}

TEST(MgthumbWorkers, ProgressLineCountsTheFilesOfEveryWorker) {
    TempDir dir;
    std::vector<std::string> args = {"-j", "4", "-o", dir.File("out/")};
    for (int i = 0; i < 24; ++i) {
        args.push_back(dir.File("v" + std::to_string(i) + ".mp4"));
        fs::copy_file(MediaPath("h264_320x240_1s.mp4"), args.back());
    }
    const std::string output = OnTerminal(args);
    int shown = 0, last = 0;
    bool rising = true;
    const std::string done = " of 24 done";
    for (size_t at = output.find(done); at != std::string::npos; at = output.find(done, at + 1), ++shown) {
        size_t digits = at;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(output[digits - 1]))) --digits;
        const int count = std::stoi(output.substr(digits, at - digits));
        rising = rising && count >= last;
        last = count;
    }
    EXPECT_GT(shown, 0) << output;
    EXPECT_TRUE(rising) << output;
    // The last count is shown while at most the four workers still have a file.
    EXPECT_GE(last, 24 - 4) << output;
    EXPECT_NE(output.find("made 24 of 24"), std::string::npos) << output;
}

// The processes that parent started.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;) children.push_back(child);
    }
    return children;
}

// mgthumb started with its output into a file, waited for with a bound; on
// the way out it is killed with its workers, which a pipe may hold.
class Started {
public:
    Started(const std::string& args, const std::string& log) {
        const std::string command = "exec " + std::string(MGTHUMB_PATH) + " " + args + " >" + Quoted(log) + " 2>&1";
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                              nullptr};
        if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) m_pid = -1;
    }
    ~Started() {
        if (m_pid > 0) {
            for (pid_t worker : ChildrenOf(m_pid)) kill(worker, SIGKILL);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

    bool Running() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    // The exit code, or -1 when it has not ended within the bound.
    int Exit(std::chrono::seconds bound) {
        int status = 0;
        if (!WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, bound)) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

// Both workers are stopped while each holds a file, then killed in turn:
// the first leaves files to make, which a new worker makes; the second is
// the last. Large pictures keep the files from running out before the stop.
TEST(MgthumbWorkers, AWorkerThatDiesFailsTheFileItHeldAndANewOneMakesTheRest) {
    TempDir dir;
    constexpr int kFiles = 24;
    std::vector<std::string> names;
    fs::create_directories(dir.File("in"));
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("v" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4");
        fs::create_symlink(MediaPath("h264_1920x1080_2s.mp4"), dir.File("in/" + names.back()));
    }
    const std::string log = dir.File("log.txt");
    Started run("-j 2 -o " + Quoted(dir.File("out/")) + " " + Quoted(dir.File("in")), log);
    ASSERT_GT(run.pid(), 0);
    std::vector<pid_t> workers;
    const auto workersAre = [&](size_t count) {
        WaitUntil([&] { return !run.Running() || (workers = ChildrenOf(run.pid())).size() == count; },
                  std::chrono::seconds(60));
        return run.Running() && workers.size() == count;
    };
    ASSERT_TRUE(workersAre(2)) << "two workers did not start";
    for (pid_t worker : workers) kill(worker, SIGSTOP);
    const pid_t last = workers[1];
    kill(workers[0], SIGKILL);
    // A new worker has made the rest and ended: only the stopped one is left.
    ASSERT_TRUE(workersAre(1) && workers[0] == last) << "no new worker made the rest: " << ReadBytes(log).size()
                                                     << " bytes of output";
    kill(last, SIGKILL);
    const int exitCode = run.Exit(std::chrono::seconds(60));
    const std::vector<uint8_t> bytes = ReadBytes(log);
    const std::string output(bytes.begin(), bytes.end());
    ASSERT_NE(exitCode, -1) << "still running after its workers were killed: " << output;
    EXPECT_EQ(exitCode, 1) << output;
    // Every file once, in order; two of them failed with their workers.
    size_t at = 0;
    int failed = 0, made = 0;
    for (const std::string& name : names) {
        at = output.find(name, at);
        ASSERT_NE(at, std::string::npos) << name << " missing or out of order: " << output;
        const bool killed = output.compare(at + name.size(), 32, ": worker ended by signal 9 (Kill") == 0;
        failed += killed;
        made += !killed && IsThumbnail(dir.File("out/" + name + ".bmp"));
    }
    EXPECT_EQ(failed, 2) << output;
    EXPECT_EQ(made, kFiles - 2) << output;
    EXPECT_NE(output.find("made 22 of 24"), std::string::npos) << output;
}

// The tool's own output must not go where its workers read their jobs, as
// it would when a worker's socket took the place of closed standard output.
TEST(MgthumbWorkers, ClosedStandardOutputStillMakesEveryThumbnail) {
    TempDir dir;
    // Many more files than workers, so that each worker is handed more
    // after its first answer has been written out.
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) names.push_back("v" + std::to_string(i) + ".mp4");
    for (const std::string& name : names) fs::copy_file(MediaPath("h264_320x240_1s.mp4"), dir.File(name));
    for (const char* jobs : {"1", "2"}) {
        const std::string out = dir.File(std::string("out") + jobs + "/");
        const std::string command = "timeout 60 " + std::string(MGTHUMB_PATH) + " -j " + jobs + " -o " + Quoted(out) +
                                    " " + Quoted(dir.path()) + " >&- 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "-j " << jobs << ": status " << status;
        for (const std::string& name : names) EXPECT_TRUE(IsThumbnail(out + name + ".bmp")) << "-j " << jobs << ": " << name;
    }
}

}  // namespace
