/*
 * Turns each engine notification into an Event and passes it to Record, which updates the counts
 * and, if they are kept, the events under one mutex and then wakes the waiters. Pictures, sizes
 * and positions are checked before Record, so a test woken by a notification already finds its
 * verdict in BadPictures. Waits and getters take the same mutex, so a test thread can use them
 * while the engine is still calling.
 */
#include "support/recording_callback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

void RecordingCallback::Record(Event e) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // m_counts is sized from Ev::Quit, so Quit has to stay the last kind or this index runs
        // past the array.
        ++m_counts[static_cast<size_t>(e.kind)];
        // Set under the same lock as the count, so whoever sees the n-th open also sees its result
        // or a later one.
        if (e.kind == Ev::Opened) m_lastOpenResult = e.result;
        if (m_keep == Keep::Events) {
            // Record runs on the notifying thread, so this is the id of the thread that made the
            // call. Taking the time under the lock keeps the list in time order.
            e.thread = std::this_thread::get_id();
            e.time = std::chrono::steady_clock::now();
            m_events.push_back(e);
        }
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    m_changed.notify_all();
}

void RecordingCallback::NoteBadPicture(const std::string& what) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Later faults only raise the count; the text stays that of the first.
    if (m_badPictures++ == 0) m_firstBad = what;
}

int RecordingCallback::OnPosition(double position, double end) {
    if (!std::isfinite(position) || !std::isfinite(end)) NoteBadPicture("position not finite");
    Event e;
    e.kind = Ev::Position;
    e.position = position;
    e.end = end;
    Record(e);
    return 0;
}

int RecordingCallback::OnOpened(IMediaSource* source, int result) {
    Event e;
    e.kind = Ev::Opened;
    e.source = source;
    e.result = result;
    if (onOpened) onOpened(source, result);
    Record(e);
    return 0;
}

int RecordingCallback::OnClosed(int cookie) {
    Event e;
    e.kind = Ev::Closed;
    e.result = cookie;
    Record(e);
    return 0;
}

int RecordingCallback::OnVideoSize(int width, int height) {
    if (width <= 0 || height <= 0) NoteBadPicture("video size " + std::to_string(width) + "x" + std::to_string(height));
    Event e;
    e.kind = Ev::VideoSize;
    e.width = width;
    e.height = height;
    Record(e);
    return 0;
}

bool RecordingCallback::GetTargetSize(int* width, int* height) {
    Event e;
    e.kind = Ev::TargetSize;
    // Holds the values passed in, before targetSize may overwrite them. Both pointers must be
    // valid even when no targetSize is set.
    e.width = *width;
    e.height = *height;
    Record(e);
    return targetSize ? targetSize(width, height) : false;
}

int RecordingCallback::OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) {
    Event e;
    e.kind = Ev::VideoFrame;
    e.position = position;
    e.size = size;
    e.header = header != nullptr;
    e.pixels = pixels != nullptr;
    if (header) {
        e.width = header->biWidth;
        e.height = header->biHeight;
        // A width divisible by 16 makes each 3-byte-per-pixel row a multiple of 4 bytes, so rows
        // need no padding: 320x240 takes 320 * 240 * 3 = 230400 bytes. The product is formed in 64
        // bits so that large sizes cannot overflow it.
        const bool fits = header->biSize == 40 && header->biBitCount == 24 && header->biWidth >= 0 &&
                          header->biWidth % 16 == 0 && header->biHeight >= 0 &&
                          int64_t{header->biWidth} * header->biHeight * 3 == header->biSizeImage &&
                          size == static_cast<int>(header->biSizeImage);
        if (!fits)
            NoteBadPicture("header " + std::to_string(header->biWidth) + "x" + std::to_string(header->biHeight) +
                           " size " + std::to_string(size));
        else if (pixels && size > 0) {
            // A buffer that is too small shows under AddressSanitizer.
            volatile uint8_t first = pixels[0];
            // volatile keeps the compiler from dropping reads whose values go unused.
            volatile uint8_t last = pixels[size - 1];
            (void)first;
            (void)last;
        }
    }
    // Without a header, pixels or a positive size there is no middle pixel, and centre stays zero.
    if (header && pixels && header->biWidth > 0 && header->biHeight > 0) {
        // Reading the whole middle row also makes a sanitizer see any access
        // to a buffer that is gone.
        const size_t row = static_cast<size_t>(header->biWidth) * 3;
        const uint8_t* middle = pixels + row * static_cast<size_t>(header->biHeight / 2);
        unsigned sum = 0;
        for (size_t i = 0; i < row; ++i) sum += middle[i];
        (void)sum;
        // For 320x240 a row is 960 bytes, the middle row starts at 960 * 120 = 115200 and its
        // centre pixel lies 480 bytes further on.
        const uint8_t* centre = middle + (header->biWidth / 2) * 3;
        std::copy(centre, centre + 3, e.centre);
    }
    if (!std::isfinite(position)) NoteBadPicture("frame position not finite");
    if (onVideoFrame) onVideoFrame(header, pixels);
    Record(e);
    return 0;
}

int RecordingCallback::OnQuit() {
    Event e;
    e.kind = Ev::Quit;
    Record(e);
    return 0;
}

bool RecordingCallback::KeepsEvents() {
    if (m_keep == Keep::Events) return true;
    // ADD_FAILURE marks the test failed but lets it run on, so callers need the false to return
    // early.
    ADD_FAILURE() << "the events of a callback that keeps counts only were asked for";
    return false;
}

std::vector<Event> RecordingCallback::Events() {
    if (!KeepsEvents()) return {};
    std::lock_guard<std::mutex> hold(m_mutex);
    // Returns a copy made under the lock, so the caller can walk it while the engine adds more.
    return m_events;
}

std::vector<Event> RecordingCallback::Events(Ev kind) {
    std::vector<Event> out;
    for (const Event& e : Events())
        if (e.kind == kind) out.push_back(e);
    return out;
}

bool RecordingCallback::WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                                std::chrono::milliseconds timeout) {
    if (!KeepsEvents()) return false;
    std::unique_lock<std::mutex> hold(m_mutex);
    // pred runs with m_mutex held, so it must not call Events, Count or another locking method
    // here, which would deadlock. It is tested before the first wait, so events already recorded
    // count.
    return m_changed.wait_for(hold, timeout, [&] { return pred(m_events); });
}

size_t RecordingCallback::Count(Ev kind) {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_counts[static_cast<size_t>(kind)];
}

bool RecordingCallback::WaitCounted(std::unique_lock<std::mutex>& hold, Ev kind, size_t n,
                                    std::chrono::milliseconds timeout) {
    // The caller passes the lock in held and gets it back held, on timeout too. Counts run from
    // construction: after two opens, n = 2 returns at once and n = 3 waits.
    return m_changed.wait_for(hold, timeout, [&] { return m_counts[static_cast<size_t>(kind)] >= n; });
}

bool RecordingCallback::WaitForCount(Ev kind, size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(m_mutex);
    return WaitCounted(hold, kind, n, timeout);
}

bool RecordingCallback::WaitForOpened(size_t n, int* result, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(m_mutex);
    // On a timeout *result is left as it was.
    if (!WaitCounted(hold, Ev::Opened, n, timeout)) return false;
    *result = m_lastOpenResult;
    return true;
}

int RecordingCallback::BadPictures() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_badPictures;
}

std::string RecordingCallback::FirstBadPicture() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_firstBad;
}
