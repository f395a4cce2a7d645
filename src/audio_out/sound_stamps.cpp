#include "audio_out/sound_stamps.h"

#include <algorithm>

void SoundStamps::Reset(uint32_t bufferBytes, uint32_t bytesPerSecond) {
    *this = SoundStamps{};
    m_bufferBytes = bufferBytes;
    m_bytesPerSecond = bytesPerSecond;
}

// The absolute position of offset at or after from.
int64_t SoundStamps::Ahead(uint32_t offset, int64_t from) const {
    const int64_t size = m_bufferBytes;
    const int64_t base = ((from % size) + size) % size;
    return from + ((offset - base) % size + size) % size;
}

int64_t SoundStamps::Notified(uint32_t offset) {
    // A notification passes its offset: the next one after the last, or
    // the offset itself for the first.
    m_lastNotified = m_lastNotified ? Ahead(offset, *m_lastNotified + 1) : int64_t{offset};
    return *m_lastNotified;
}

int64_t SoundStamps::Absolute(uint32_t offset) const {
    return m_lastNotified && m_bufferBytes != 0 ? Ahead(offset, *m_lastNotified) : int64_t{offset};
}

void SoundStamps::Filled(int64_t at, uint32_t length, const AudioStamp& stamp) {
    if (length == 0) return;
    m_fills[m_next] = {at, length, stamp};
    m_next = (m_next + 1) % kFills;
}

void SoundStamps::Untime() {
    for (Fill& f : m_fills) f.stamp = AudioStamp{};
}

std::optional<double> SoundStamps::HeardAt(uint32_t play, uint32_t write) const {
    if (!m_lastNotified || m_bufferBytes == 0 || m_bytesPerSecond == 0) return std::nullopt;
    const int64_t size = m_bufferBytes;
    const int64_t writeAt = Ahead(write, *m_lastNotified);
    const int64_t behind = ((static_cast<int64_t>(write) - play) % size + size) % size;
    const int64_t heardAt = writeAt - behind;
    // The newest fill first: a pull may have been written over the silence
    // of an earlier one.
    for (size_t back = 1; back <= kFills; ++back) {
        const Fill& f = m_fills[(m_next + kFills - back) % kFills];
        if (f.length == 0 || heardAt < f.at || heardAt >= f.at + f.length) continue;
        if (!f.stamp.timed) return std::nullopt;
        const int64_t into = std::min<int64_t>(heardAt - f.at, std::max(f.stamp.soundBytes, 0));
        return f.stamp.start + static_cast<double>(into) / m_bytesPerSecond;
    }
    return std::nullopt;
}
