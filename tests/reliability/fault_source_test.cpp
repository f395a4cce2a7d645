// The fault source must misbehave exactly as asked, or the grids that rely
// on it prove nothing.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "support/fault_source.h"
#include "support/memory_source.h"

namespace {

// Each byte equals its own offset, as long as size is at most 256; beyond that the values wrap to
// 0.
std::vector<uint8_t> Counting(int size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

struct ReadCase {
    const char* name;
    SourceFaults faults;
    std::vector<int> reads;     // sizes asked for, in order
    std::vector<int> results;   // what each read returns
};

class FaultSourceReads : public testing::TestWithParam<ReadCase> {};

// Tracks the expected position itself, moving it only when a read delivers bytes. Since each byte
// equals its offset, a source that skips or repeats data after a fault is caught at the first
// wrong byte.
TEST_P(FaultSourceReads, DeliverWhatTheFaultsAllow) {
    MemorySource memory(Counting(200));
    FaultSource source(memory, GetParam().faults);
    std::vector<int> results;
    int64_t position = 0;
    for (int size : GetParam().reads) {
        // The filler 0xEE is 238, above the largest data value of 199, so a byte that was counted
        // but never written cannot pass for data.
        std::vector<uint8_t> buffer(size, 0xEE);
        const int n = source.Read(buffer.data(), size);
        results.push_back(n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(buffer[i], static_cast<uint8_t>(position + i)) << "byte " << i;
        if (n > 0) position += n;
    }
    EXPECT_EQ(results, GetParam().results);
    EXPECT_EQ(source.bytesRead(), position);
}

// With a failure of 0 the source seems to end at that byte, as the EndsEarly case shows.
SourceFaults FailAt(int64_t at, int failure) {
    SourceFaults faults;
    faults.failReadAt = at;
    faults.readFailure = failure;
    return faults;
}

SourceFaults FailOnceAt(int64_t at, int failure) {
    SourceFaults faults = FailAt(at, failure);
    faults.failTimes = 1;
    return faults;
}

SourceFaults ShortReads(int max) {
    SourceFaults faults;
    faults.maxRead = max;
    return faults;
}

// A read that would cross the bad byte is shortened: with byte 100 bad, the second read of 64
// starts at 64 and gets 36. Only the next one, starting at 100, fails. After a single "try again",
// the fourth read gets its 64 bytes from 100 on, so the failure lost nothing.
INSTANTIATE_TEST_SUITE_P(Cases, FaultSourceReads,
                         testing::Values(ReadCase{"NoFault", {}, {150, 150, 10}, {150, 50, 0}},
                                         ReadCase{"FailsAtTheFirstByte", FailAt(0, -1), {64, 64}, {-1, -1}},
                                         ReadCase{"StopsShortOfTheBadByte", FailAt(100, -1), {64, 64, 64}, {64, 36, -1}},
                                         ReadCase{"EndsEarly", FailAt(100, 0), {128, 128}, {100, 0}},
                                         ReadCase{"SaysTryAgainOnce", FailOnceAt(100, -11), {64, 64, 64, 64}, {64, 36, -11, 64}},
                                         ReadCase{"ShortReads", ShortReads(7), {64, 3, 64}, {7, 3, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The seeks go to 10, then from 50 back to 45, then to 190, ten before the end. The last read
// fails although it starts well past byte 50: the fault covers everything from there on, not one
// byte.
TEST(FaultSource, ReadsAgainBelowTheBadByteAfterASeekBack) {
    MemorySource memory(Counting(200));
    FaultSource source(memory, FailAt(50, -1));
    uint8_t buffer[100];
    EXPECT_EQ(source.Read(buffer, 100), 50);
    EXPECT_EQ(source.Read(buffer, 100), -1);
    EXPECT_EQ(source.Seek(10, 0), 0);
    EXPECT_EQ(source.Read(buffer, 100), 40);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(source.Seek(-5, 1), 0);
    EXPECT_EQ(source.Read(buffer, 100), 5);
    EXPECT_EQ(source.Seek(-10, 2), 0);
    EXPECT_EQ(source.Read(buffer, 100), -1);
    EXPECT_EQ(source.failedReads(), 2);
}

TEST(FaultSource, FailingSeeksLeaveThePositionAlone) {
    MemorySource memory(Counting(200));
    SourceFaults faults;
    faults.failSeeks = true;
    FaultSource source(memory, faults);
    uint8_t byte = 0;
    ASSERT_EQ(source.Read(&byte, 1), 1);
    EXPECT_EQ(source.Seek(0, 0), -1);
    // The first read left the position at 1. Had the failed seek moved it to 0, this byte would be
    // 0.
    EXPECT_EQ(source.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 1);
}

TEST(FaultSource, ReportsTheSizeItWasGiven) {
    MemorySource memory(Counting(200));
    SourceFaults faults;
    faults.reportedSize = -1;
    FaultSource wrong(memory, faults);
    EXPECT_EQ(wrong.GetSize(), -1);
    FaultSource right(memory, {});
    EXPECT_EQ(right.GetSize(), 200);
}

// The first read covers bytes 0 to 63 and must not block. The second has already returned when it
// is checked, so WaitUntilBlocked also reports a block that is over.
TEST(FaultSource, BlocksOnceAtTheGivenByte) {
    MemorySource memory(Counting(200));
    SourceFaults faults;
    faults.blockAt = 100;
    faults.blockMs = 1;
    FaultSource source(memory, faults);
    uint8_t buffer[64];
    EXPECT_EQ(source.Read(buffer, 64), 64);
    EXPECT_FALSE(source.WaitUntilBlocked(0));
    EXPECT_EQ(source.Read(buffer, 64), 64);  // covers byte 100
    EXPECT_TRUE(source.WaitUntilBlocked(0));
}

TEST(FaultSource, CountsEveryUseAfterRelease) {
    MemorySource memory(Counting(200));
    FaultSource source(memory, {});
    source.Release();
    EXPECT_TRUE(memory.Released());
    uint8_t byte = 0;
    EXPECT_EQ(source.Read(&byte, 1), 0);
    EXPECT_EQ(source.Seek(0, 0), -1);
    source.Release();
    EXPECT_EQ(source.releases(), 2);
    // The three uses are the read, the seek and the second Release; the first Release is not one.
    // No read reached the memory source behind it.
    EXPECT_EQ(source.usesAfterRelease(), 3);
    EXPECT_EQ(memory.ReadCalls(), 0);
}

}  // namespace
