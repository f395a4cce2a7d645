/*
 * Runs the library's exports as a host would, under time limits, and judges what comes back.
 * Thumbnail calls go through Bounded, which copies the image out for ExpectDocumentedThumbnail to
 * check. PlaySourceBriefly takes an engine from creation to release and gathers an EngineRun,
 * which ExpectEngineCameBack then compares with the source's own record of its use. The rest
 * spreads work over threads and measures the process's threads and memory.
 */
#include "reliability/library_host.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "support/shared_library.h"

namespace {

constexpr std::chrono::milliseconds kOpenTimeoutMs{20000};
constexpr std::chrono::milliseconds kFramesTimeoutMs{10000};
constexpr int kReleaseTimeoutS = 60;  // the engine joins each thread for up to 10 s

}  // namespace

// Zero is not a valid result. It is also the initial openResult of an EngineRun, so a run that
// never got OnOpened fails this check too.
bool IsOpenResult(int result) { return result >= 1 || (result >= -4 && result <= -1); }

namespace {

constexpr int kThumbnailTimeoutS = 60;

// A result of 0 that comes with no data leaves bytes empty, which ImageFault then reports as "size
// 0".
Thumbnail Bounded(const std::string& what, const std::function<int(uint8_t**, int*)>& exported) {
    Thumbnail thumbnail;
    RunBounded(what, kThumbnailTimeoutS, [&] {
        uint8_t* data = nullptr;
        int size = 0;
        thumbnail.result = exported(&data, &size);
        if (thumbnail.result == 0 && data && size > 0) thumbnail.bytes.assign(data, data + size);
    });
    return thumbnail;
}

// Empty when the bytes are a 160 x 120 24-bit BMP file image, else what is
// wrong with them.
std::string ImageFault(const std::vector<uint8_t>& image) {
    // 54 bytes of headers and 160 * 120 * 3 = 57600 bytes of pixels. Checking the size first keeps
    // both header copies below within the image.
    if (image.size() != 57654) return "size " + std::to_string(image.size());
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    // Copied rather than cast: the info header starts at byte 14, which is not aligned for its
    // 32-bit fields.
    std::memcpy(&file, image.data(), sizeof file);
    std::memcpy(&info, image.data() + sizeof file, sizeof info);
    if (file.bfType != 0x4D42 || file.bfSize != 57654 || file.bfOffBits != 54) return "bad file header";
    if (info.biSize != 40 || info.biWidth != 160 || info.biHeight != 120 || info.biBitCount != 24 ||
        info.biSizeImage != 57600)
        return "bad info header";
    return "";
}

}  // namespace

Thumbnail ThumbnailOfSource(IMediaSource& source) {
    return Bounded("GatherPreviewBmpData",
                   [&](uint8_t** data, int* size) { return Library().GatherPreviewBmpData(&source, data, size); });
}

Thumbnail ThumbnailOfFile(const std::string& path) {
    return Bounded("GetPreviewDataWithFile of " + path, [&](uint8_t** data, int* size) {
        return Library().GetPreviewDataWithFile(path.c_str(), data, size);
    });
}

void ExpectDocumentedThumbnail(const Thumbnail& thumbnail) {
    EXPECT_TRUE(thumbnail.result >= -6 && thumbnail.result <= 0) << "thumbnail result " << thumbnail.result;
    if (thumbnail.result == 0) {
        EXPECT_EQ(ImageFault(thumbnail.bytes), "");
    }
}

void NoteCase(const std::string& name) {
    std::printf("case: %s\n", name.c_str());
    // Text still in the stdout buffer would be lost in a crash.
    std::fflush(stdout);
}

void RunBounded(const std::string& what, int seconds, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return within %d s\n", what.c_str(), seconds);
        std::fflush(stderr);
        // Ends without running destructors or exit handlers, which could themselves wait for the
        // stuck thread.
        std::_Exit(3);
    }
    runner.join();
    // Rethrows here an exception that work threw on the runner thread.
    done.get();
}

// A refused open skips the waits but still releases the engine. With no engine at all, the run
// keeps its defaults and so counts as not opened.
EngineRun PlaySourceBriefly(IMediaSource& source) {
    RecordingCallback callback;
    IMediaGraph* graph = Library().CreateMediaGraph();
    EngineRun run;
    if (!graph) return run;
    graph->Init(&callback);
    if (graph->OpenSource(&source, &callback) >= 1) {
        run.opened = callback.WaitForOpened(1, &run.openResult, kOpenTimeoutMs);
        graph->GetTimes(nullptr, &run.duration);
        if (run.opened && run.openResult >= 1 && callback.WaitForCount(Ev::VideoFrame, 3, kFramesTimeoutMs)) {
            graph->Seek(1.0);
            // Pictures may arrive during the seek, so the target is the count at this moment plus
            // three.
            callback.WaitForCount(Ev::VideoFrame, callback.Count(Ev::VideoFrame) + 3, kFramesTimeoutMs);
        }
    }
    RunBounded("Release", kReleaseTimeoutS, [graph] { graph->Release(); });
    // Read after Release, so that pictures delivered during the shutdown are counted too.
    run.frames = static_cast<int>(callback.Count(Ev::VideoFrame));
    run.badPictures = callback.BadPictures();
    run.firstBad = callback.FirstBadPicture();
    return run;
}

void ExpectEngineCameBack(const EngineRun& run, const FaultSource& source) {
    EXPECT_TRUE(run.opened) << "no OnOpened";
    EXPECT_TRUE(IsOpenResult(run.openResult)) << "OnOpened result " << run.openResult;
    // Each picture goes to the host once: a damaged stream with two pictures
    // that decode (its sound playing on) may hand over no more than those.
    if (run.openResult >= 1) {
        EXPECT_GE(run.frames, 1) << "opened but handed out no pictures";
    }
    EXPECT_EQ(run.badPictures, 0) << run.firstBad;
    EXPECT_EQ(source.releases(), 1) << "source releases";
    EXPECT_EQ(source.usesAfterRelease(), 0) << "source calls after its release";
}

// Workers draw the next index from a shared counter, so a slow item does not hold up the others.
// With count 5 and width 2, two threads share 0 to 4, and each stops on drawing 5 or more.
void RunInParallel(size_t count, size_t width, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min(count, width); ++w)
        workers.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) work(i);
        });
    for (std::thread& worker : workers) worker.join();
}

// Skips the "." and ".." entries. Gives 0 if the directory cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // The second field of statm counts pages; with 4096-byte pages each one adds 4 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
