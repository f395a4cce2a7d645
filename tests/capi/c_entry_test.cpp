// The C entry as a C host sees it: through its header alone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "torvane_media_graph_c.h"

namespace {

using namespace std::chrono_literals;

// Generous bounds for what takes a moment; a 2 s clip plays in about 2 s.
constexpr auto kOpenWait = 20s;
constexpr auto kPlayWait = 30s;

std::string Media(const char* name) { return std::string(MG_TEST_MEDIA_DIR) + "/" + name; }

// What the callbacks saw, each written on an engine thread.
struct Seen {
    // Guards the fields below, which engine threads write while the test reads. The engine pointer
    // is the exception: it is set before a file is opened and read without the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> opened;
    int pictures = 0;
    int32_t width = 0, height = 0, stride = 0;
    bool wholeRows = true;  // every picture's rows hold width pixels of 3 bytes
    std::vector<int32_t> states;
    int ended = 0;
    std::vector<int32_t> closed;
    std::vector<double> positions;
    // Starts as the value the test does not expect, so a callback that never stored its result
    // cannot pass.
    int32_t releaseInside = TMG_OK;  // what tmg_release said inside a callback
    tmg_engine* engine = nullptr;    // for the callback that tries it

    // Takes the lock itself, so the caller must not hold it; done runs with the lock held and may
    // read the fields freely. Returns what done says at the end, thus false when the bound runs
    // out. The lock is let go on return, so a caller that reads more has to take it again.
    bool WaitFor(std::chrono::seconds bound, const std::function<bool()>& done) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, bound, done);
    }
};

// Each callback gets back the pointer that was stored as user, here the test's Seen.
Seen& Of(void* user) { return *static_cast<Seen*>(user); }

void TMG_CALL Opened(void* user, int32_t result) {
    Seen& seen = Of(user);
    std::lock_guard<std::mutex> hold(seen.lock);
    // Results are appended rather than overwritten, so a second notification for one open would
    // show in the size.
    seen.opened.push_back(result);
    seen.changed.notify_all();
}

void TMG_CALL Picture(void* user, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                      double) {
    Seen& seen = Of(user);
    std::lock_guard<std::mutex> hold(seen.lock);
    ++seen.pictures;
    seen.width = width;
    seen.height = height;
    seen.stride = stride;
    // The last byte of the last row must be readable: ASan would tell.
    volatile uint8_t last = pixels[static_cast<size_t>(stride) * height - 1];
    (void)last;
    // Rows are expected without padding, 3 bytes a pixel. Once a picture breaks this the flag
    // stays false, so a check at the end covers all pictures.
    if (stride != width * 3) seen.wholeRows = false;
    seen.changed.notify_all();
}

void TMG_CALL Position(void* user, double position, double) {
    Seen& seen = Of(user);
    std::lock_guard<std::mutex> hold(seen.lock);
    // No notify here: no test waits for a position, they are read once playback has ended.
    seen.positions.push_back(position);
}

void TMG_CALL State(void* user, int32_t state) {
    Seen& seen = Of(user);
    std::lock_guard<std::mutex> hold(seen.lock);
    seen.states.push_back(state);
    seen.changed.notify_all();
}

void TMG_CALL Ended(void* user) {
    Seen& seen = Of(user);
    std::lock_guard<std::mutex> hold(seen.lock);
    ++seen.ended;
    seen.changed.notify_all();
}

void TMG_CALL Closed(void* user, int32_t cookie) {
    Seen& seen = Of(user);
    std::lock_guard<std::mutex> hold(seen.lock);
    seen.closed.push_back(cookie);
}

// A picture callback that tries to release its own engine.
void TMG_CALL ReleasingPicture(void* user, const uint8_t*, int32_t, int32_t, int32_t, double) {
    Seen& seen = Of(user);
    // Called before the lock is taken: the mutex is not recursive, so a callback made from within
    // the release would otherwise block on it.
    const int32_t result = tmg_release(seen.engine);
    std::lock_guard<std::mutex> hold(seen.lock);
    ++seen.pictures;
    seen.releaseInside = result;
    seen.changed.notify_all();
}

// The engine calls back with a pointer to seen, so seen must outlive the engine. The empty braces
// null any callback that is not set here.
tmg_callbacks Recording(Seen& seen) {
    tmg_callbacks callbacks{};
    callbacks.user = &seen;
    callbacks.opened = Opened;
    callbacks.picture = Picture;
    callbacks.position = Position;
    callbacks.state = State;
    callbacks.ended = Ended;
    callbacks.closed = Closed;
    return callbacks;
}

// An engine with recording callbacks, released at the end of the test.
class CEntry : public ::testing::Test {
protected:
    void SetUp() override {
        const tmg_callbacks callbacks = Recording(m_seen);
        ASSERT_EQ(tmg_create(&callbacks, &m_engine), TMG_OK);
        ASSERT_NE(m_engine, nullptr);
        // Known only after tmg_create, and set before any file is opened.
        m_seen.engine = m_engine;
    }
    // Runs while m_seen still exists, so late callbacks have somewhere to write. If SetUp failed,
    // m_engine is null, and releasing null is TMG_OK too.
    void TearDown() override { EXPECT_EQ(tmg_release(m_engine), TMG_OK); }

    // An open has two stages: the call itself may refuse with a negative result, which is returned
    // at once; otherwise the outcome comes later through the opened callback. Returns 0 if that
    // never comes, which the callers' checks reject. The opened list is not cleared, so this suits
    // the first queued open of a test: a later one would find the earlier result and not wait.
    int32_t OpenAndWait(const std::string& path) {
        const int32_t queued = tmg_open_file(m_engine, path.c_str());
        if (queued < 0) return queued;
        EXPECT_TRUE(m_seen.WaitFor(kOpenWait, [this] { return !m_seen.opened.empty(); })) << path;
        std::lock_guard<std::mutex> hold(m_seen.lock);
        return m_seen.opened.empty() ? 0 : m_seen.opened.back();
    }

    Seen m_seen;
    tmg_engine* m_engine = nullptr;
};

// There is no tmg_play here: opening the file also starts it, and the test then waits for the end
// to be reported.
TEST_F(CEntry, PlaysAFileToItsEndWithPicturesOfItsSize) {
    ASSERT_GT(OpenAndWait(Media("engine_av_160x120_2s.mp4")), 0);
    double position = -1, duration = -1;
    ASSERT_EQ(tmg_get_times(m_engine, &position, &duration), TMG_OK);
    EXPECT_NEAR(duration, 2.0, 0.1);
    ASSERT_TRUE(m_seen.WaitFor(kPlayWait, [this] { return m_seen.ended > 0; }));
    int32_t state = -1;
    ASSERT_EQ(tmg_get_state(m_engine, &state), TMG_OK);
    EXPECT_EQ(state, TMG_STOPPED);
    ASSERT_EQ(tmg_get_times(m_engine, &position, &duration), TMG_OK);
    // After the end the position stays at the clip's length instead of going back to 0.
    EXPECT_NEAR(position, 2.0, 0.1);

    // Taken only after the engine calls above, so that no callback is held up while they run.
    std::lock_guard<std::mutex> hold(m_seen.lock);
    EXPECT_EQ(m_seen.ended, 1);
    EXPECT_GE(m_seen.pictures, 25);  // 50 in the clip; a few may be late
    EXPECT_EQ(m_seen.width, 160);
    EXPECT_EQ(m_seen.height, 120);
    // 160 pixels of 3 bytes, without padding.
    EXPECT_EQ(m_seen.stride, 480);
    EXPECT_TRUE(m_seen.wholeRows);
    ASSERT_GE(m_seen.states.size(), 2u);
    EXPECT_EQ(m_seen.states.front(), TMG_PLAYING);
    EXPECT_EQ(m_seen.states.back(), TMG_STOPPED);
    // The position moves forward through the clip and never back.
    ASSERT_GE(m_seen.positions.size(), 2u);
    // Starts at 1 because each position is compared with the one before it; equal neighbours are
    // allowed.
    for (size_t i = 1; i < m_seen.positions.size(); ++i)
        ASSERT_GE(m_seen.positions[i], m_seen.positions[i - 1]) << "at " << i;
    EXPECT_GT(m_seen.positions.back(), 1.5);
}

TEST_F(CEntry, StopIsNoEndButAStateChange) {
    ASSERT_GT(OpenAndWait(Media("engine_av_160x120_2s.mp4")), 0);
    // Three pictures prove that playback is under way, and leave most of the clip unplayed, so the
    // stop comes well before the natural end.
    ASSERT_TRUE(m_seen.WaitFor(kPlayWait, [this] { return m_seen.pictures >= 3; }));
    ASSERT_GT(tmg_stop(m_engine), 0);
    // The stop is carried out later than the call returns, so the test waits for the state
    // callback. It looks at the newest state only, since TMG_PLAYING comes earlier in the list.
    ASSERT_TRUE(m_seen.WaitFor(kPlayWait, [this] {
        return !m_seen.states.empty() && m_seen.states.back() == TMG_STOPPED;
    }));
    std::lock_guard<std::mutex> hold(m_seen.lock);
    EXPECT_EQ(m_seen.ended, 0);
}

TEST_F(CEntry, SoundAloneEndsTooAndKeepsItsVolume) {
    ASSERT_GT(OpenAndWait(Media("engine_tone_s16_1500ms.wav")), 0);
    // The volume is set only after the open has succeeded, as without media there is no sound
    // output to take it.
    ASSERT_EQ(tmg_set_volume(m_engine, 40, 0), TMG_OK);
    int32_t volume = -1;
    ASSERT_EQ(tmg_get_volume(m_engine, &volume), TMG_OK);
    EXPECT_EQ(volume, 40);
    ASSERT_TRUE(m_seen.WaitFor(kPlayWait, [this] { return m_seen.ended > 0; }));
    std::lock_guard<std::mutex> hold(m_seen.lock);
    EXPECT_EQ(m_seen.pictures, 0);  // no video: no picture to show
}

TEST_F(CEntry, FilesThatCannotBePlayedGiveNamedResults) {
    // These two are refused by the call itself and never reach the opened callback. The text file
    // further down does exist, so it is queued and its failure arrives through the callback.
    EXPECT_EQ(tmg_open_file(m_engine, nullptr), TMG_OPEN_FILE_NO_PATH);
    EXPECT_EQ(tmg_open_file(m_engine, Media("no_such_file.mp4").c_str()), TMG_OPEN_FILE_CANNOT_OPEN);
    {
        std::lock_guard<std::mutex> hold(m_seen.lock);
        EXPECT_TRUE(m_seen.opened.empty());  // nothing was queued
    }
    EXPECT_EQ(OpenAndWait(Media("engine_not_media.txt")), TMG_OPENED_NOT_MEDIA);
}

// Every call that needs media open, before any and after a failed open.
TEST_F(CEntry, TransportWithoutMediaIsTheWrongState) {
    // Kept as a list so that the same four calls can be made twice, before any open and after a
    // failed one.
    const std::vector<std::function<int32_t()>> calls = {
        [this] { return tmg_play(m_engine); }, [this] { return tmg_pause(m_engine); },
        [this] { return tmg_stop(m_engine); }, [this] { return tmg_seek(m_engine, 1.0); }};
    for (const auto& call : calls) EXPECT_EQ(call(), TMG_WRONG_STATE);
    int32_t volume = 0;
    // No sound output yet: a volume set now would be lost.
    EXPECT_EQ(tmg_get_volume(m_engine, &volume), TMG_WRONG_STATE);
    EXPECT_EQ(tmg_set_volume(m_engine, 50, 0), TMG_WRONG_STATE);
    ASSERT_EQ(OpenAndWait(Media("engine_not_media.txt")), TMG_OPENED_NOT_MEDIA);
    // A failed open has to leave the engine as if nothing had been opened.
    for (const auto& call : calls) EXPECT_EQ(call(), TMG_WRONG_STATE);
}

TEST_F(CEntry, CloseNotifiesAtOnceWithItsCookie) {
    ASSERT_EQ(tmg_close(m_engine, 7), TMG_OK);
    // A cookie of 0 asks for no notification, so the list below holds only the 7.
    ASSERT_EQ(tmg_close(m_engine, 0), TMG_OK);
    std::lock_guard<std::mutex> hold(m_seen.lock);
    // Read without a wait: the callback has to have run by the time tmg_close returns.
    EXPECT_EQ(m_seen.closed, std::vector<int32_t>{7});
}

TEST(CEntryArguments, NullPointersAndBadValuesAreRefusedByName) {
    tmg_engine* engine = nullptr;
    // A null callback table is allowed; the cases below need a real engine, so that only the
    // argument under test is wrong.
    ASSERT_EQ(tmg_create(nullptr, &engine), TMG_OK);  // no callbacks at all
    int32_t value = 0;
    double position = 0, duration = 0;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // A source without a read function. It counts as a bad argument, whereas a null source given
    // to the thumbnail call counts as no input.
    const tmg_source noRead{nullptr, nullptr, nullptr, nullptr};
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
    };
    // The lambdas refer to the locals above, engine among them, so they have to run before the
    // engine is released at the end.
    const std::vector<Case> cases = {
        {"create without an engine pointer", [] { return tmg_create(nullptr, nullptr); }, TMG_BAD_ARGUMENT},
        {"open without an engine", [] { return tmg_open_file(nullptr, "x"); }, TMG_BAD_ARGUMENT},
        {"open a null source", [&] { return tmg_open_source(engine, nullptr, nullptr); }, TMG_BAD_ARGUMENT},
        {"open a source without read", [&] { return tmg_open_source(engine, &noRead, nullptr); },
         TMG_BAD_ARGUMENT},
        {"play without an engine", [] { return tmg_play(nullptr); }, TMG_BAD_ARGUMENT},
        {"pause without an engine", [] { return tmg_pause(nullptr); }, TMG_BAD_ARGUMENT},
        {"stop without an engine", [] { return tmg_stop(nullptr); }, TMG_BAD_ARGUMENT},
        {"seek without an engine", [] { return tmg_seek(nullptr, 1); }, TMG_BAD_ARGUMENT},
        {"close without an engine", [] { return tmg_close(nullptr, 1); }, TMG_BAD_ARGUMENT},
        {"volume above 100", [&] { return tmg_set_volume(engine, 101, 0); }, TMG_BAD_ARGUMENT},
        {"volume below 0", [&] { return tmg_set_volume(engine, -1, 0); }, TMG_BAD_ARGUMENT},
        {"volume without an engine", [] { return tmg_set_volume(nullptr, 50, 0); }, TMG_BAD_ARGUMENT},
        {"get volume into null", [&] { return tmg_get_volume(engine, nullptr); }, TMG_BAD_ARGUMENT},
        {"state into null", [&] { return tmg_get_state(engine, nullptr); }, TMG_BAD_ARGUMENT},
        {"state without an engine", [&] { return tmg_get_state(nullptr, &value); }, TMG_BAD_ARGUMENT},
        {"times into null", [&] { return tmg_get_times(engine, nullptr, &duration); }, TMG_BAD_ARGUMENT},
        {"times without an engine", [&] { return tmg_get_times(nullptr, &position, &duration); },
         TMG_BAD_ARGUMENT},
        {"thumbnail of no path", [&] { return tmg_thumbnail_file(nullptr, &data, &size); }, TMG_PREVIEW_NO_INPUT},
        {"thumbnail into null", [] { return tmg_thumbnail_file("x", nullptr, nullptr); }, TMG_BAD_ARGUMENT},
        {"thumbnail of no source", [&] { return tmg_thumbnail_source(nullptr, nullptr, &data, &size); },
         TMG_PREVIEW_NO_INPUT},
        {"thumbnail of a source without read",
         [&] { return tmg_thumbnail_source(&noRead, nullptr, &data, &size); }, TMG_BAD_ARGUMENT},
        {"thumbnail of a missing file",
         [&] { return tmg_thumbnail_file(Media("no_such_file.mp4").c_str(), &data, &size); },
         TMG_PREVIEW_NOT_MEDIA},
        {"thumbnail of sound alone",
         [&] { return tmg_thumbnail_file(Media("engine_tone_s16_1500ms.wav").c_str(), &data, &size); },
         TMG_PREVIEW_NO_VIDEO},
        {"release of no engine", [] { return tmg_release(nullptr); }, TMG_OK},
    };
    // EXPECT rather than ASSERT, so one wrong result does not hide the others; the label tells
    // which call it was.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(tmg_release(engine), TMG_OK);
}

// A host source over bytes in memory, whose reads may be made to fail.
struct MemorySource {
    std::vector<uint8_t> bytes;
    // The read position, moved by both SourceRead and SourceSeek; it may lie past the end.
    int64_t at = 0;
    bool failReads = false;
    int released = 0;  // written on the engine's thread, read after the release
};

MemorySource& SourceOf(void* user) { return *static_cast<MemorySource*>(user); }

// Hands out the smaller of what is left and what is asked for. With 100 bytes and the position at
// 90, a request for 64 gives 10, and the next one gives 0, which means the end. A failure is a
// negative number.
int32_t TMG_CALL SourceRead(void* user, void* buffer, int32_t size) {
    MemorySource& source = SourceOf(user);
    if (source.failReads) return -5;
    const int64_t left = static_cast<int64_t>(source.bytes.size()) - source.at;
    // Compared as 64-bit numbers before narrowing; the result is never above size, so it fits.
    const int32_t count = static_cast<int32_t>(left < size ? left : size);
    // A position past the end makes the count negative, and that too is reported as the end, not
    // as an error.
    if (count <= 0) return 0;
    std::memcpy(buffer, source.bytes.data() + source.at, static_cast<size_t>(count));
    source.at += count;
    return count;
}

// whence works as in fseek: 0 counts from the start, 1 from the position, anything else from the
// end. With 1000 bytes, an offset of -200 from the end gives 800.
int64_t TMG_CALL SourceSeek(void* user, int64_t offset, int32_t whence) {
    MemorySource& source = SourceOf(user);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? source.at : static_cast<int64_t>(source.bytes.size());
    // A target before the start is refused and the position stays where it was. A target past the
    // end is accepted, and reads there return 0.
    if (base + offset < 0) return -1;
    source.at = base + offset;
    return source.at;
}

int64_t TMG_CALL SourceSize(void* user) { return static_cast<int64_t>(SourceOf(user).bytes.size()); }

// Counts instead of setting a flag, so that a source given back twice would show as 2.
void TMG_CALL SourceRelease(void* user) { ++SourceOf(user).released; }

// The table holds functions only; the state travels through the user pointer, so every test can
// use this one table with a source of its own.
constexpr tmg_source kMemory{SourceRead, SourceSeek, SourceSize, SourceRelease};

// Returns an empty vector when the file cannot be opened.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

TEST(CEntrySource, PlaysFromTheHostsCallbacksAndGivesTheSourceBackOnce) {
    // Declared before the engine is created and alive until after its release, as the engine reads
    // from it on its own threads.
    MemorySource source;
    source.bytes = FileBytes(Media("engine_av_160x120_2s.mp4"));
    ASSERT_FALSE(source.bytes.empty());
    Seen seen;
    const tmg_callbacks callbacks = Recording(seen);
    tmg_engine* engine = nullptr;
    ASSERT_EQ(tmg_create(&callbacks, &engine), TMG_OK);
    ASSERT_GT(tmg_open_source(engine, &kMemory, &source), 0);
    ASSERT_TRUE(seen.WaitFor(kPlayWait, [&] { return seen.pictures >= 3; }));
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        // A picture can only come after the open has succeeded, so one result must already be
        // there.
        ASSERT_EQ(seen.opened.size(), 1u);
        EXPECT_GT(seen.opened[0], 0);
        EXPECT_EQ(seen.width, 160);
    }
    EXPECT_EQ(tmg_release(engine), TMG_OK);
    // released is a plain int written on another thread; reading it is in order only now that
    // tmg_release has returned.
    EXPECT_EQ(source.released, 1);
}

TEST(CEntrySource, ASourceWhoseReadsFailIsACleanError) {
    MemorySource source;
    source.bytes = FileBytes(Media("engine_av_160x120_2s.mp4"));
    source.failReads = true;
    Seen seen;
    const tmg_callbacks callbacks = Recording(seen);
    tmg_engine* engine = nullptr;
    ASSERT_EQ(tmg_create(&callbacks, &engine), TMG_OK);
    // Queuing succeeds although no byte can be read; the failure shows only when the engine reads,
    // and comes through the opened callback.
    ASSERT_GT(tmg_open_source(engine, &kMemory, &source), 0);
    ASSERT_TRUE(seen.WaitFor(kOpenWait, [&] { return !seen.opened.empty(); }));
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        EXPECT_EQ(seen.opened[0], TMG_OPENED_NOT_MEDIA);
    }
    EXPECT_EQ(tmg_play(engine), TMG_WRONG_STATE);
    EXPECT_EQ(tmg_release(engine), TMG_OK);
    EXPECT_EQ(source.released, 1);  // given back after the failed open, once

    const uint8_t* data = nullptr;
    int32_t size = 0;
    // failReads is still set, so the thumbnail call meets the same failing reads. It works without
    // an engine, which is already gone here.
    EXPECT_EQ(tmg_thumbnail_source(&kMemory, &source, &data, &size), TMG_PREVIEW_NOT_MEDIA);
    EXPECT_EQ(source.released, 1);  // a thumbnail only reads
}

TEST(CEntrySource, ThumbnailFromCallbacksIsTheFilesOwn) {
    const std::string path = Media("engine_av_160x120_2s.mp4");
    const uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(tmg_thumbnail_file(path.c_str(), &data, &size), TMG_OK);
    // Rows of 480 bytes are already a multiple of four, so the bitmap needs no padding.
    ASSERT_EQ(size, 57654);  // 54 bytes of headers, 160 x 120 x 3 of pixels
    EXPECT_EQ(std::memcmp(data, "BM", 2), 0);
    // Copied now, because the second call below hands out its result through the same data and
    // size.
    const std::vector<uint8_t> fromFile(data, data + size);

    MemorySource source;
    source.bytes = FileBytes(path);
    ASSERT_EQ(tmg_thumbnail_source(&kMemory, &source, &data, &size), TMG_OK);
    // Same clip, two ways in: the picture must match byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), fromFile);
    // The thumbnail call only borrows the source, unlike tmg_open_source, which gives it back
    // through the release function.
    EXPECT_EQ(source.released, 0);
}

TEST(CEntryRelease, WhilePlayingReturnsAndFreesEverything) {
    Seen seen;
    const tmg_callbacks callbacks = Recording(seen);
    tmg_engine* engine = nullptr;
    ASSERT_EQ(tmg_create(&callbacks, &engine), TMG_OK);
    ASSERT_GT(tmg_open_file(engine, Media("engine_av_160x120_2s.mp4").c_str()), 0);
    // Two pictures make sure that the release meets an engine in full work rather than one still
    // opening.
    ASSERT_TRUE(seen.WaitFor(kPlayWait, [&] { return seen.pictures >= 2; }));
    // Returning at all is half of the test: a release that waited for a thread that never ends
    // would hang here.
    EXPECT_EQ(tmg_release(engine), TMG_OK);
}

TEST(CEntryRelease, InsideACallbackIsRefused) {
    Seen seen;
    tmg_callbacks callbacks{};
    callbacks.user = &seen;
    // Only the picture callback is set, so the engine also has to cope with the others being null.
    callbacks.picture = ReleasingPicture;
    // The engine is stored straight into seen, so the callback finds it there from its first call.
    ASSERT_EQ(tmg_create(&callbacks, &seen.engine), TMG_OK);
    ASSERT_GT(tmg_open_file(seen.engine, Media("engine_av_160x120_2s.mp4").c_str()), 0);
    // The callback counts the picture and stores the result under one hold of the lock, after its
    // release attempt, so a count of 1 means the result is there.
    ASSERT_TRUE(seen.WaitFor(kPlayWait, [&] { return seen.pictures >= 1; }));
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        EXPECT_EQ(seen.releaseInside, TMG_WRONG_STATE);
    }
    // The refused attempt left the engine whole, and the same call from outside a callback
    // succeeds.
    EXPECT_EQ(tmg_release(seen.engine), TMG_OK);
}

}  // namespace
