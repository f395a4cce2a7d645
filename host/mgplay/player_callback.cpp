#include "player_callback.h"

// The position is GetTimes' too; the end is the one the engine presents.
int PlayerCallback::OnPosition(double, double end) {
    m_end.store(end);
    return 0;
}

int PlayerCallback::OnOpened(IMediaSource*, int result) {
    // The source is the engine's; after a failure it is released right after
    // this call, so it is not kept.
    m_openResult.store(result);
    m_bOpened.store(true);
    return 0;
}

std::optional<int> PlayerCallback::OpenResult() const {
    if (!m_bOpened.load()) return std::nullopt;
    return m_openResult.load();
}

int PlayerCallback::OnVideoSize(int width, int height) {
    if (m_pTarget) m_pTarget->SetSource({width, height});
    return 0;
}

bool PlayerCallback::GetTargetSize(int* width, int* height) {
    // Runs under the engine's command lock: it must only read what the main
    // thread stored, never wait for it.
    return m_pTarget && m_pTarget->Answer(width, height);
}

int PlayerCallback::OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) {
    // Without pixels the engine has no picture of this media yet (after a
    // seek, say): nothing new to show.
    if (!header || !pixels) return 0;
    // The pixels are the engine's and valid only during this call.
    if (m_pPictures) m_pPictures->Put(*header, pixels, size);
    m_lastPicturePosition.store(position);
    m_pictures.fetch_add(1);
    return 0;
}
