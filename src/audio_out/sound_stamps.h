#pragma once
// The media time of what the sound buffer holds, to tell the time of the
// sound heard now from the output's cursors. Positions count the bytes the
// output has taken since the buffer started playing ("absolute"), so they
// do not wrap with the buffer; the cursors, which do, are placed on that
// count from the last notification seen.
#include <array>
#include <cstdint>
#include <optional>

#include "audio_out/audio_renderer_owner.h"

class SoundStamps {
public:
    // A buffer of bufferBytes played at bytesPerSecond. Forgets everything.
    void Reset(uint32_t bufferBytes, uint32_t bytesPerSecond);
    // The write cursor reached the notification at offset; returns its
    // absolute position (the next one at or after the last).
    int64_t Notified(uint32_t offset);
    // The absolute position of the last notification; none before the first.
    std::optional<int64_t> LastNotified() const { return m_lastNotified; }
    // The absolute position of a cursor at offset, which is at or past the
    // last notification, by less than a lap (the offset itself before the
    // first notification).
    int64_t Absolute(uint32_t offset) const;
    // length bytes from absolute position at were filled with what stamp
    // says; over an earlier fill, the later one counts.
    void Filled(int64_t at, uint32_t length, const AudioStamp& stamp);
    // What was filled so far keeps its place but has no time any more.
    void Untime();
    // The media time at the play cursor, the write cursor being write;
    // nullopt before the first notification and where the buffer holds no
    // timed sound. Past a stamp's sound (silence after it) the time stays
    // at the sound's end.
    std::optional<double> HeardAt(uint32_t play, uint32_t write) const;

private:
    struct Fill {
        int64_t at = 0;
        uint32_t length = 0;
        AudioStamp stamp;
    };
    static constexpr size_t kFills = 16;

    int64_t Ahead(uint32_t offset, int64_t from) const;

    uint32_t m_bufferBytes = 0;
    uint32_t m_bytesPerSecond = 0;
    std::optional<int64_t> m_lastNotified;
    std::array<Fill, kFills> m_fills{};
    size_t m_next = 0;
};
