// The media matrix through the shared library, as a host uses it: for every
// file, its thumbnail against ffmpeg's picture of the same frame, playback
// to the end (open result, media type, every picture, time to the end,
// state and position at the end) and a seek to the middle played out.
//
// A row that waits for an open fault item is skipped with that item as the
// reason; MG_MATRIX_ALL=1 runs those rows too, to see where they stand.
// Timing (time to the end, every picture shown) is checked only in builds
// without a sanitizer, where the engine runs at its real speed, and not when
// MG_MATRIX_UNTIMED=1 says it runs slowed down (under Valgrind).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "matrix/matrix_playback.h"
#include "matrix/matrix_rows.h"
#include "preview/thumbnail_image.h"
#include "support/shared_library.h"

namespace {

// Seconds the end may come before or after the real end.
constexpr double kEndBound = 0.2;
// How far the position may stand below where playing started (a seek lands
// on its target), and how far it may step back while playing (at the start
// it passes from the picture's clock to the sound's).
constexpr double kStartSlack = 0.01;
constexpr double kStepBack = 0.05;
// Mean absolute difference per channel between our thumbnail and ffmpeg's,
// inside the picture.
constexpr double kThumbnailBound = 12.0;
// The same for colour alone: where ffmpeg's thumbnail is flat, so that how
// either scaled does not count, and over the whole first picture, which
// both convert at one size.
constexpr double kColourBound = 3.0;
// The rows that play at once: real time, so waits overlap. MG_MATRIX_AT_ONCE
// sets fewer for a run slowed down (under Valgrind every thread shares one
// core).
size_t RowsAtOnce() {
    const char* atOnce = std::getenv("MG_MATRIX_AT_ONCE");
    const int n = atOnce ? std::atoi(atOnce) : 0;
    return n > 0 ? static_cast<size_t>(n) : 8;
}

bool Timed() {
#ifdef MG_MATRIX_TIMING
    const char* untimed = std::getenv("MG_MATRIX_UNTIMED");
    return !(untimed && std::string(untimed) == "1");
#else
    return false;
#endif
}

bool RunWaiting() {
    const char* all = std::getenv("MG_MATRIX_ALL");
    return all && std::string(all) == "1";
}

// Skips the test when the row's aspect waits for a fix, unless told not to.
#define SKIP_IF_WAITING(row, aspect)                                                          \
    do {                                                                                      \
        const std::string item = (row).WaitsFor(aspect);                                      \
        if (!item.empty() && !RunWaiting()) GTEST_SKIP() << "waits for fault item " << item; \
    } while (0)

int ExpectedMediaType(Kind kind) {
    switch (kind) {
        case Kind::AudioVideo: return 3;
        case Kind::Video: return 1;
        default: return 2;
    }
}

// Whether a playback test of the row is to run: not waiting for a fix, and
// chosen by the test filter.
bool Selected(const MatrixRow& row) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s)
        for (int t = 0; t < unit.GetTestSuite(s)->total_test_count(); ++t) {
            const testing::TestInfo& test = *unit.GetTestSuite(s)->GetTestInfo(t);
            const std::string name = test.name();
            const bool play = name.rfind("PlaysToItsEnd/", 0) == 0 || name.rfind("FirstPictureMatchesFfmpeg/", 0) == 0;
            const bool seek = name.rfind("SeekToTheMiddlePlaysOn/", 0) == 0;
            if (!test.should_run() || !(play || seek) || name.substr(name.find('/') + 1) != CaseName(row.name))
                continue;
            if (RunWaiting() || row.WaitsFor(play ? "play" : "seek").empty()) return true;
        }
    return false;
}

// Every row's playback, made once, all rows in parallel.
const Playback& PlaybackOf(const MatrixRow& row) {
    static std::map<std::string, Playback> played = [] {
        std::map<std::string, Playback> results;
        std::mutex lock;
        std::vector<const MatrixRow*> rows;
        for (const MatrixRow& r : MatrixRows())
            if (Selected(r)) rows.push_back(&r);
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (size_t w = 0; w < std::min(rows.size(), RowsAtOnce()); ++w)
            workers.emplace_back([&] {
                for (size_t i = next++; i < rows.size(); i = next++) {
                    Playback p = PlayRow(*rows[i]);
                    std::lock_guard<std::mutex> hold(lock);
                    std::printf("matrix %s\n", Describe(*rows[i], p).c_str());
                    std::fflush(stdout);
                    results[rows[i]->name] = std::move(p);
                }
            });
        for (std::thread& worker : workers) worker.join();
        return results;
    }();
    return played.at(row.name);
}

// The frames a run from frame first to the end shows, modulo the colours.
std::vector<int> FramesFrom(const MatrixRow& row, int first) {
    std::vector<int> frames;
    for (size_t i = first; i < row.facts.frameTimes.size(); ++i) frames.push_back(static_cast<int>(i) % FrameNumbers(row));
    return frames;
}

// Every shown picture is a frame of the run, in order, none twice.
bool InOrder(const std::vector<int>& shown, const std::vector<int>& frames) {
    size_t at = 0;
    for (int frame : shown) {
        while (at < frames.size() && frames[at] != frame) ++at;
        if (at == frames.size()) return false;
        ++at;
    }
    return true;
}

void ExpectPhase(const MatrixRow& row, const PlayPhase& phase, int firstFrame, double fromSeconds) {
    ASSERT_TRUE(phase.ended) << "never returned to Stopped";
    EXPECT_NEAR(phase.endPosition, row.facts.length, kEndBound) << "position at the end";
    EXPECT_LE(phase.positionBack, kStepBack) << "the position went back while playing";
    EXPECT_GE(phase.leastPosition, fromSeconds - kStartSlack) << "a position before the start";
    if (!row.HasVideo() || row.limit == "dark-start") {
        if (Timed() && !row.HasVideo()) {
            EXPECT_NEAR(phase.late, 0.0, kEndBound) << "time to the end against " << row.facts.length - fromSeconds << " s";
        }
        return;
    }
    const std::vector<int> frames = FramesFrom(row, firstFrame);
    ASSERT_FALSE(phase.shown.empty()) << "no picture with pixels";
    EXPECT_EQ(phase.shown.front(), frames.front()) << "first picture";
    EXPECT_TRUE(InOrder(phase.shown, frames)) << "pictures out of order or repeated";
    if (Timed()) {
        EXPECT_EQ(phase.shown, frames) << "every picture, each once";
        EXPECT_NEAR(phase.late, 0.0, kEndBound) << "time to the end, from the first picture";
    }
}

// Mean absolute differences per channel of two BGR pictures of n pixels.
std::array<double, 3> MeanDifferences(const uint8_t* ours, const uint8_t* theirs, size_t n) {
    std::array<double, 3> sum{};
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += std::abs(ours[i * 3 + c] - theirs[i * 3 + c]);
    for (double& s : sum) s /= static_cast<double>(n);
    return sum;
}

struct FlatDifference {
    std::array<double, 3> difference{};
    int pixels = 0;
};

// Over the pixels of the rectangle whose 3 x 3 neighbourhood in ffmpeg's
// thumbnail lies inside it and holds one colour (each channel within 2).
FlatDifference FlatAreaDifference(const ThumbnailImage& image, const std::vector<uint8_t>& reference, int left,
                                  int top, int right, int bottom) {
    auto theirs = [&](int x, int y) { return reference.data() + (y * 160 + x) * 3; };
    std::vector<uint8_t> ours, wanted;
    for (int y = top + 1; y < bottom - 1; ++y)
        for (int x = left + 1; x < right - 1; ++x) {
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    for (int c = 0; c < 3; ++c)
                        flat = flat && std::abs(theirs(x + dx, y + dy)[c] - theirs(x, y)[c]) <= 2;
            if (!flat) continue;
            const Bgr pixel = image.At(x, y);
            ours.insert(ours.end(), pixel.begin(), pixel.end());
            wanted.insert(wanted.end(), theirs(x, y), theirs(x, y) + 3);
        }
    FlatDifference result;
    result.pixels = static_cast<int>(ours.size() / 3);
    if (result.pixels > 0) result.difference = MeanDifferences(ours.data(), wanted.data(), ours.size() / 3);
    return result;
}

class Matrix : public testing::TestWithParam<MatrixRow> {};

TEST(MatrixIndex, ListsTheGeneratedRows) {
    ASSERT_FALSE(MatrixRows().empty()) << "no rows in " << MG_MATRIX_MEDIA_DIR << "/matrix.index";
    for (const MatrixRow& row : MatrixRows()) EXPECT_GT(row.facts.length, 0.0) << row.name << " has no length";
}

TEST_P(Matrix, Thumbnail) {
    const MatrixRow& row = GetParam();
    SKIP_IF_WAITING(row, "thumb");
    uint8_t* data = nullptr;
    int size = 0;
    const int result = Library().GetPreviewDataWithFile(row.Path().c_str(), &data, &size);
    if (row.kind == Kind::Audio) {
        EXPECT_EQ(result, -4) << "a file without video";
        return;
    }
    ASSERT_EQ(result, 0);
    ASSERT_EQ(size, ThumbnailImage::kFileSize);
    const ThumbnailImage image(data);
    const std::vector<uint8_t> reference = row.ReferenceThumbnail();
    ASSERT_EQ(reference.size(), size_t{160 * 120 * 3}) << "no ffmpeg reference";
    const int left = row.facts.fit[0], top = row.facts.fit[1], right = row.facts.fit[2], bottom = row.facts.fit[3];
    double difference[3] = {0, 0, 0};
    int outside = 0;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            const Bgr ours = image.At(x, y);
            if (x < left || x >= right || y < top || y >= bottom) {
                outside += !image.IsBlack(x, y);
                continue;
            }
            const uint8_t* theirs = reference.data() + (y * 160 + x) * 3;
            for (int c = 0; c < 3; ++c) difference[c] += std::abs(ours[c] - theirs[c]);
        }
    EXPECT_EQ(outside, 0) << "pixels that are not black outside the picture " << left << "," << top << "-" << right
                          << "," << bottom;
    const FlatDifference flat = FlatAreaDifference(image, reference, left, top, right, bottom);
    for (int c = 0; c < 3 && flat.pixels > 0; ++c)
        EXPECT_LE(flat.difference[c], kColourBound)
            << "channel " << "BGR"[c] << " against ffmpeg's colours, where its picture is flat (" << flat.pixels
            << " pixels)";
    const double pixels = double(right - left) * (bottom - top);
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(difference[c] / pixels, kThumbnailBound) << "channel " << "BGR"[c] << " against ffmpeg's picture";
    // The picture reaches each edge of its rectangle: no picture pixel is
    // black, so a black edge line is a band in the wrong place.
    auto lineIsBlack = [&](int x0, int y0, int dx, int dy, int n) {
        for (int i = 0; i < n; ++i)
            if (!image.IsBlack(x0 + i * dx, y0 + i * dy)) return false;
        return true;
    };
    EXPECT_FALSE(lineIsBlack(left, top, 1, 0, right - left)) << "top edge";
    EXPECT_FALSE(lineIsBlack(left, bottom - 1, 1, 0, right - left)) << "bottom edge";
    EXPECT_FALSE(lineIsBlack(left, top, 0, 1, bottom - top)) << "left edge";
    EXPECT_FALSE(lineIsBlack(right - 1, top, 0, 1, bottom - top)) << "right edge";
}

TEST_P(Matrix, PlaysToItsEnd) {
    const MatrixRow& row = GetParam();
    SKIP_IF_WAITING(row, "play");
    const Playback& p = PlaybackOf(row);
    ASSERT_TRUE(p.opened) << "no OnOpened";
    if (row.limit == "opens-4") {
        EXPECT_EQ(p.openResult, -4) << "a single picture shorter than 0.1 s";
        return;
    }
    ASSERT_GE(p.openResult, 1);
    EXPECT_EQ(p.mediaType, ExpectedMediaType(row.kind));
    if (row.HasVideo()) {
        EXPECT_EQ(p.videoWidth, row.facts.width) << "OnVideoSize width, as displayed";
        EXPECT_EQ(p.videoHeight, row.facts.height) << "OnVideoSize height, as displayed";
        EXPECT_EQ(p.targetWidth, row.PictureWidth()) << "GetTargetSize's first width, as displayed";
        EXPECT_EQ(p.targetHeight, row.facts.height) << "GetTargetSize's first height, as displayed";
    }
    ExpectPhase(row, p.play, 0, 0.0);
}

// The first picture handed over has the displayed size and the colours
// ffmpeg reads with the stream's matrix and range.
TEST_P(Matrix, FirstPictureMatchesFfmpeg) {
    const MatrixRow& row = GetParam();
    SKIP_IF_WAITING(row, "play");
    if (!row.HasVideo()) GTEST_SKIP() << "no video";
    if (row.limit == "opens-4") GTEST_SKIP() << "not played: " << row.limit;
    const Playback& p = PlaybackOf(row);
    ASSERT_FALSE(p.picture.pixels.empty()) << "no picture with pixels";
    ASSERT_EQ(p.picture.width, row.PictureWidth()) << "as displayed, cut to a multiple of 16";
    ASSERT_EQ(p.picture.height, row.facts.height) << "as displayed";
    const std::vector<uint8_t> reference = row.ReferencePicture();
    const size_t pixels = size_t(p.picture.width) * p.picture.height;
    ASSERT_EQ(reference.size(), pixels * 3) << "no ffmpeg picture";
    const std::array<double, 3> difference = MeanDifferences(p.picture.pixels.data(), reference.data(), pixels);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(difference[c], kColourBound) << "channel " << "BGR"[c] << " against ffmpeg's picture";
}

TEST_P(Matrix, SeekToTheMiddlePlaysOn) {
    const MatrixRow& row = GetParam();
    SKIP_IF_WAITING(row, "seek");
    if (row.limit == "opens-4") GTEST_SKIP() << "nothing to seek: " << row.limit;
    const Playback& p = PlaybackOf(row);
    ASSERT_GE(p.openResult, 1);
    ASSERT_TRUE(p.play.ended) << "the first run never ended";
    // Asked at the end, the seek plays for too short a moment to be seen.
    if (row.limit == "no-length") {
        EXPECT_NEAR(p.seek.endPosition, row.facts.length, kEndBound) << "position after the seek";
        EXPECT_LE(p.seek.positionBack, kStepBack) << "the position went back";
        return;
    }
    ExpectPhase(row, p.seek, FrameAt(row, p.seekTarget), p.seekTarget);
}

INSTANTIATE_TEST_SUITE_P(Rows, Matrix, testing::ValuesIn(MatrixRows()),
                         [](const auto& info) { return CaseName(info.param.name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Matrix);

}  // namespace
