// The two thumbnail exports as a host sees them, through the shared library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_source.h"
#include "support/memory_source.h"
#include "support/sparse_wav.h"
#include "support/stream_file_source.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "thumbnail_image.h"
#include "torvane_media_graph.h"

namespace {

// Copies the bytes out instead of casting the pointer, because header fields such as bfSize at
// offset 2 need not be aligned for T. The value comes out in the host's byte order, so the
// expected numbers hold on a little-endian machine, as BMP stores them.
template <typename T>
T Read(const uint8_t* data, int offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// The size follows from the format: 54 bytes of headers, then 120 rows of 160 pixels at 3 bytes,
// 57600, which makes 57654. A row is 480 bytes, already a multiple of 4, so no padding is added.
TEST(PreviewExports, ImageIsACompleteBmpFile) {
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(GetPreviewDataWithFile(MediaPath("preview_halves_854x480.mp4").c_str(), &data, &size), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 57654);
    EXPECT_EQ(data[0], 'B');
    EXPECT_EQ(data[1], 'M');
    struct Field {
        const char* name;
        int offset, bytes;
        uint32_t value;
    } fields[] = {
        {"bfSize", 2, 4, 57654},       {"bfReserved1", 6, 2, 0},      {"bfReserved2", 8, 2, 0},
        {"bfOffBits", 10, 4, 54},      {"biSize", 14, 4, 40},         {"biWidth", 18, 4, 160},
        {"biHeight", 22, 4, 120},      {"biPlanes", 26, 2, 1},        {"biBitCount", 28, 2, 24},
        {"biCompression", 30, 4, 0},   {"biSizeImage", 34, 4, 57600}, {"biXPelsPerMeter", 38, 4, 0},
        {"biYPelsPerMeter", 42, 4, 0}, {"biClrUsed", 46, 4, 0},       {"biClrImportant", 50, 4, 0},
    };
    for (const Field& f : fields) {
        // The width of the read matters: four bytes at biPlanes would take in biBitCount as well
        // and give 1 + 24 * 65536 instead of 1.
        const uint32_t value = f.bytes == 2 ? Read<uint16_t>(data, f.offset) : Read<uint32_t>(data, f.offset);
        EXPECT_EQ(value, f.value) << f.name;
    }
    EXPECT_EQ(Read<uint32_t>(data, 2), static_cast<uint32_t>(size)) << "bfSize is the size handed out";
}

TEST(PreviewExports, EveryThumbnailReplacesTheLastInTheSameBuffer) {
    uint8_t* first = nullptr;
    int size = 0;
    ASSERT_EQ(GetPreviewDataWithFile(MediaPath("preview_halves_854x480.mp4").c_str(), &first, &size), 0);
    const ThumbnailImage wide(first);
    // Row 5 lies in the black band above the wide picture, which fills rows 15 to 103. The tall
    // picture fills columns 46 to 112 from top to bottom, so the same pixel turns red below, while
    // column 5 becomes band.
    ASSERT_TRUE(wide.IsBlack(80, 5));

    MemorySource source(MediaPath("preview_halves_480x854.mp4"));
    uint8_t* second = nullptr;
    ASSERT_EQ(GatherPreviewBmpData(&source, &second, &size), 0);
    EXPECT_EQ(second, first);
    const ThumbnailImage tall(second);
    EXPECT_TRUE(IsRed(tall.At(80, 5))) << "the second picture is in the bytes the first call handed out";
    EXPECT_TRUE(tall.IsBlack(5, 60));
    EXPECT_FALSE(source.Released());
}

// Two calls at once: the second waits until the first, held up in its
// source's first read, is done, and then finds its own picture in the
// buffer.
TEST(PreviewExports, CallsMadeAtOnceWaitForEachOther) {
    const std::string tall = MediaPath("preview_halves_480x854.mp4");
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(GetPreviewDataWithFile(tall.c_str(), &data, &size), 0);
    // A copy is needed, since the calls below overwrite the buffer that data points into.
    const std::vector<uint8_t> tallAlone(data, data + size);

    MemorySource wide(MediaPath("preview_halves_854x480.mp4"));
    SourceFaults faults;
    faults.blockAt = 0;
    faults.blockMs = 2000;
    std::atomic<bool> blockOver{false};
    // The flag is set only once the sleep is over, so whoever sees it true knows that the first
    // call's read was held for its full time.
    FaultSource blocked(wide, faults, [&blockOver](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        blockOver = true;
    });
    // The thread has its own output variables, so the two calls share nothing here but the
    // library's buffer.
    std::thread first([&] {
        uint8_t* firstData = nullptr;
        int firstSize = 0;
        EXPECT_EQ(GatherPreviewBmpData(&blocked, &firstData, &firstSize), 0);
    });
    // The second call may start only when the first is known to be inside its read; otherwise it
    // could run first and the test would show nothing about waiting.
    ASSERT_TRUE(blocked.WaitUntilBlocked(20000));
    const int result = GetPreviewDataWithFile(tall.c_str(), &data, &size);
    // Sampled before the join: afterwards the first call has finished and the flag would be true
    // whether or not the second had waited.
    const bool waited = blockOver;
    first.join();
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(waited) << "the second call ran while the first was under way";
    EXPECT_TRUE(std::vector<uint8_t>(data, data + size) == tallAlone) << "the buffer holds another picture";
}

// A 1 GiB WAV whose short data chunk is followed by zeros: libavformat would
// walk all of it as empty chunks. The thumbnail gives up once it has read
// 64 MiB, far less than the file, with a code for a file without a picture.
TEST(PreviewExports, AHugeFileWithoutAPictureIsGivenUpOnEarly) {
    constexpr int64_t kGiB = int64_t{1} << 30;
    constexpr int64_t kReadLimit = int64_t{64} << 20;
    TempDir dir;
    const std::string path = dir.File("zeros_after_data.wav");
    ASSERT_TRUE(WriteSparseWav(path, kGiB));
    StreamFileSource file(path);
    ASSERT_EQ(file.GetSize(), kGiB);
    // No faults are set; the wrapper is here to count the bytes that the export reads.
    FaultSource counted(file, SourceFaults{});
    uint8_t* data = nullptr;
    int size = 0;
    const int result = GatherPreviewBmpData(&counted, &data, &size);
    EXPECT_LT(result, 0);
    // The exact code is left open: any negative one down to kPreviewComposeFailed will do.
    EXPECT_GE(result, kPreviewComposeFailed);
    // Some bytes must have been read, so that a refusal before the first read cannot pass for
    // giving up at the limit.
    EXPECT_GT(counted.bytesRead(), 0);
    EXPECT_LE(counted.bytesRead(), kReadLimit);
    EXPECT_FALSE(file.Released());
}

// Tests of failing calls set data to 0x1 and size to -77 beforehand, values that no thumbnail
// would yield, so that ExpectUntouched can tell a write from none. Files made by Write live in the
// fixture's own directory, and each test gets a new fixture.
class PreviewResults : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Neither *data nor *size may be written on failure.
    static void ExpectUntouched(uint8_t* data, int size) {
        EXPECT_EQ(data, reinterpret_cast<uint8_t*>(0x1));
        EXPECT_EQ(size, -77);
    }
    TempDir dir;
};

TEST_F(PreviewResults, FilesGiveTheCodeOfTheStepThatFailed) {
    std::vector<uint8_t> garbage(20000);
    // Repeatable noise: 251 is prime and does not divide 7919, so each run of 251 bytes holds
    // every value from 0 to 250 once, starting 0, 138, 25.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 % 251);
    const std::string text = "Notes for Tuesday.\nNothing to see here.\n";
    struct Case {
        const char* what;
        std::string path;
        int expected;
    } cases[] = {
        {"video", MediaPath("preview_halves_854x480.mp4"), 0},
        {"audio only", MediaPath("tone_440_stereo_3s.wav"), -4},
        {"no stream", MediaPath("preview_no_streams.ffmeta"), -3},
        {"single frame held back until the input ends", MediaPath("preview_one_held_frame.mp4"), 0},
        {"input ends before the first picture", MediaPath("preview_no_samples.mp4"), -5},
        {"garbage", Write("garbage.bin", garbage), -2},
        {"text", Write("notes.txt", std::vector<uint8_t>(text.begin(), text.end())), -2},
        {"empty file", Write("empty.mp4", {}), -2},
    };
    for (const Case& c : cases) {
        uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
        int size = -77;
        EXPECT_EQ(GetPreviewDataWithFile(c.path.c_str(), &data, &size), c.expected) << c.what << " by path";
        if (c.expected != 0) ExpectUntouched(data, size);

        MemorySource source(c.path);
        // Set again because a successful call by path has just overwritten both.
        data = reinterpret_cast<uint8_t*>(0x1);
        size = -77;
        EXPECT_EQ(GatherPreviewBmpData(&source, &data, &size), c.expected) << c.what << " by source";
        if (c.expected != 0) ExpectUntouched(data, size);
        EXPECT_FALSE(source.Released());
    }
}

// Only the null pointer counts as missing input. A path that cannot be read as a file gives -2,
// the code that garbage and empty files get.
TEST_F(PreviewResults, PathsThatNameNoFile) {
    struct Case {
        const char* what;
        const char* path;
        int expected;
    } cases[] = {
        {"null path", nullptr, -1},
        {"empty path", "", -2},
        {"two characters", "ab", -2},
        {"missing file", "/nonexistent/clip.mp4", -2},
        {"a directory", "/tmp", -2},
    };
    for (const Case& c : cases) {
        uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
        int size = -77;
        EXPECT_EQ(GetPreviewDataWithFile(c.path, &data, &size), c.expected) << c.what;
        ExpectUntouched(data, size);
    }
}

TEST_F(PreviewResults, MissingArgumentsAreRefused) {
    uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
    int size = -77;
    EXPECT_EQ(GatherPreviewBmpData(nullptr, &data, &size), kPreviewNoInput);
    ExpectUntouched(data, size);
    // A video that is known to work, so that the null pointer is the only reason left for
    // refusing.
    const std::string video = MediaPath("preview_halves_854x480.mp4");
    MemorySource source(video);
    EXPECT_EQ(GatherPreviewBmpData(&source, nullptr, &size), kPreviewNoInput);
    EXPECT_EQ(GatherPreviewBmpData(&source, &data, nullptr), kPreviewNoInput);
    EXPECT_EQ(GetPreviewDataWithFile(video.c_str(), nullptr, &size), kPreviewNoInput);
    EXPECT_EQ(GetPreviewDataWithFile(video.c_str(), &data, nullptr), kPreviewNoInput);
    // One check covers all four calls: an output whose partner is null must stay unwritten too.
    ExpectUntouched(data, size);
}

}  // namespace
