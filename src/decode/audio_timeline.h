#pragma once
// The times of a sound stream's frames as one line that runs on with the
// sound. A container's clock can break where streams were joined: a chained
// Ogg link starts its clock again, and the clock of a raw stream (ADTS) that
// changes its rate still counts at the old rate. Where the frame's own time
// breaks that way from where the sound before it ended, the rest of the
// stream is moved to go on from there; a frame without a time follows the
// one before it. Small steps back (sound that overlaps at a join) and gaps
// at an unchanged rate are the container's and kept.
#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

class AudioTimeline {
public:
    // A stream whose timestamps count in timeBase, opened at rate.
    void Start(AVRational timeBase, int rate);
    // A seek: what follows is placed by its own times again.
    void Restart();
    // The time, in the stream's time base, of a frame of samples at rate
    // whose own time is pts (AV_NOPTS_VALUE when it has none); none only
    // when neither it nor any frame before it had a time.
    int64_t Place(int64_t pts, int rate, int samples);
    // Where the sound placed last ends; AV_NOPTS_VALUE before any.
    int64_t Next() const { return m_next; }

private:
    AVRational m_timeBase{0, 1};
    int m_openedRate = 0;
    int m_lastRate = 0;
    int64_t m_offset = 0;
    int64_t m_next = AV_NOPTS_VALUE;
};
