// Pictures arrive where and as they should: the first picture after a seek
// is the target's own, even when the key frame before it lies far back, and
// no picture is lost on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "support/test_media.h"

namespace {

// The frame number the test clip's picture shows: bit b is white in the
// eight-pixel column from 8b (BGR rows, the top row first).
int FrameNumber(const BITMAPINFOHEADER* header, const uint8_t* pixels) {
    const uint8_t* row = pixels + 24 * header->biWidth * 3;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (row[(8 * bit + 4) * 3 + 1] > 128) number |= 1 << bit;
    }
    return number;
}

// The frame numbers of the test clip's pictures, in the order the host got
// them (from the render thread, read by the test).
class ShownNumbers {
public:
    explicit ShownNumbers(RecordingCallback& host) {
        host.onVideoFrame = [this](const BITMAPINFOHEADER* header, const uint8_t* pixels) {
            if (!header || !pixels || header->biWidth != 64 || header->biHeight != 48) return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shown.push_back(FrameNumber(header, pixels));
        };
    }
    std::vector<int> Numbers() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_shown;
};

class EngineSeekTest : public testing::TestWithParam<const char*> {};

TEST_P(EngineSeekTest, FirstPictureAfterASeekIsTheTargetsOwn) {
    RecordingCallback host;
    ShownNumbers shown(host);
    auto count = [&] { return shown.Numbers().size(); };
    Engine engine;
    engine->Init(&host);
    ASSERT_GE(engine->OpenFile(MediaPath(GetParam()).c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return count() >= 3; }));
    ASSERT_EQ(engine->Pause(), 1);
    ASSERT_TRUE(WaitForState(engine.get(), Paused));
    const std::vector<int> paused = shown.Numbers();
    const size_t mark = paused.size();
    const int before = paused.back();
    ASSERT_LT(before, 100);

    engine->Seek(7.0);
    // Pictures of the old place may still be shown until the seek is carried
    // out: the one paused on, or one converted for its moment just before
    // the pause came. They come with the old place's positions, before the
    // target; the first picture at the target must be the target's own.
    auto shownPictures = [&] {
        std::vector<Event> frames;
        for (const Event& e : host.Events(Ev::VideoFrame))
            if (e.pixels && e.width == 64 && e.height == 48) frames.push_back(e);
        return frames;
    };
    auto firstAtTarget = [&](const std::vector<int>& numbers, const std::vector<Event>& frames) -> size_t {
        for (size_t i = mark; i < std::min(numbers.size(), frames.size()); ++i)
            if (frames[i].position >= 7.0 - 1e-3) return i;
        return SIZE_MAX;
    };
    ASSERT_TRUE(WaitUntil([&] { return firstAtTarget(shown.Numbers(), shownPictures()) != SIZE_MAX; }));
    // Nor do the pictures' positions go back before the target.
    ASSERT_TRUE(WaitUntil([&] { return count() >= mark + 10; }));
    engine.Release();
    const std::vector<int> numbers = shown.Numbers();
    const std::vector<Event> frames = shownPictures();
    ASSERT_EQ(frames.size(), numbers.size());
    const size_t first = firstAtTarget(numbers, frames);
    ASSERT_NE(first, SIZE_MAX);
    EXPECT_EQ(numbers[first], 7 * 25);
    for (size_t i = first; i < frames.size(); ++i) EXPECT_GE(frames[i].position, 7.0 - 1e-3) << numbers[i];
}

INSTANTIATE_TEST_SUITE_P(Clips, EngineSeekTest,
                         testing::Values("h264_frame_numbers_gop10s.mp4", "h264_frame_numbers_gop1s.mp4"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(std::strstr(info.param, "gop10s") ? "key_frames_10s_apart"
                                                                                   : "key_frame_every_second");
                         });

}  // namespace
