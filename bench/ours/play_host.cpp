/*
 * Engine callbacks append timestamped records under one mutex and signal a condition variable, and
 * a thread in WaitFor rechecks its predicate on each signal. OnVideoFrame needs the source size
 * that OnVideoSize stored to find the drawn index, so a picture that comes before it is recorded
 * with index -1. Readers get copies made under the same lock.
 */
#include "play_host.h"

#include <chrono>

#include "support/frame_code.h"
#include "support/process_stats.h"

namespace bench {

PlayHost::PlayHost(int targetWidth, int targetHeight) : m_targetWidth(targetWidth), m_targetHeight(targetHeight) {
    m_pictures.reserve(1 << 16);
}

int PlayHost::OnOpened(IMediaSource*, int) {
    const double now = NowSeconds();
    std::lock_guard<std::mutex> hold(m_mutex);
    m_opened.push_back(now);
    m_changed.notify_all();
    return 0;
}

int PlayHost::OnVideoSize(int width, int height) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_sourceWidth = width;
    m_sourceHeight = height;
    return 0;
}

// Only a change is asked for, as a host with a fixed window does.
bool PlayHost::GetTargetSize(int* width, int* height) {
    if (m_targetWidth == 0 || (*width == m_targetWidth && *height == m_targetHeight)) return false;
    *width = m_targetWidth;
    *height = m_targetHeight;
    return true;
}

int PlayHost::OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int, double position) {
    // Read before the lock, so that waiting for the mutex does not count towards the arrival time.
    const double now = NowSeconds();
    std::lock_guard<std::mutex> hold(m_mutex);
    Picture picture{now, position, -1, 0, 0};
    if (header && pixels) {
        picture.width = header->biWidth;
        picture.height = header->biHeight;
        picture.index = ReadFrameIndex(pixels, header->biWidth, header->biHeight, m_sourceWidth, m_sourceHeight);
    }
    m_pictures.push_back(picture);
    m_changed.notify_all();
    return 0;
}

bool PlayHost::WaitFor(const Pred& pred, double timeoutSeconds) {
    std::unique_lock<std::mutex> hold(m_mutex);
    // pred runs with m_mutex held, so it must work from its arguments alone: calling Pictures() or
    // SourceWidth() there would lock the mutex twice.
    return m_changed.wait_for(hold, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return pred(m_pictures, m_opened); });
}

std::vector<Picture> PlayHost::Pictures() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pictures;
}

void PlayHost::ClearPictures() {
    std::lock_guard<std::mutex> hold(m_mutex);
    // m_opened is kept, so its i-th entry still belongs to the i-th OnOpened after a clear.
    m_pictures.clear();
}

int PlayHost::SourceWidth() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sourceWidth;
}

int PlayHost::SourceHeight() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sourceHeight;
}

}  // namespace bench
