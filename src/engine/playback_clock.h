#pragma once
// The engine's times, in seconds of the media.
//
// The audio clock is the stream time of the PCM the sound output last pulled
// (the feed thread writes it, in SetFromSound alone, so what it measures is
// decided there); the video clock is the time of the picture last shown (the
// render thread, SetFromPicture). The duration is the longest length the
// container or the video stream states, the end time where playback ends (the
// sound's length when that is longer); the graph thread sets both at an open
// and moves the clocks at a seek and a close. Every value is atomic.
#include <atomic>

#include "engine/engine_limits.h"

class PlaybackClock {
public:
    // An open: both lengths are the container's.
    void StartMedia(double containerDuration);
    // A video stream of that length opened: the audio clock starts again.
    void AddVideoStream(double streamDuration);
    // A sound stream of that length opened.
    void AddAudioStream(double streamDuration);
    // False when neither length reaches a tenth of a second.
    bool HasLength() const;
    // The render thread shows pictures only with an end time.
    bool HasEnd() const;
    // A close: everything back to 0.
    void Clear();

    void SetFromSound(double seconds) { m_audio = seconds; }
    void SetFromPicture(double seconds) { m_video = seconds; }
    // A seek to target seconds. The audio clock follows only when sound was
    // already playing (or the target is the start), so a file whose sound
    // never began keeps reporting the picture's time.
    void SeekTo(double target, bool hasSound);

    // What GetTimes reports.
    double Position() const { return m_audio; }
    // What OnPosition reports: the sound's time, the picture's until sound has
    // played.
    double ShownPosition() const;
    // The video half ends within a tenth of the duration; the sound half
    // within a tenth of the end time, once soundQueued() is false (asked
    // last, after the clock was read).
    template <typename SoundQueued>
    bool AtEnd(SoundQueued soundQueued) const {
        const double duration = m_duration;
        const double endTime = m_endTime;
        const bool videoAtEnd = duration > 1.0 && duration - m_video <= kTenth;
        const bool audioAtEnd = endTime - m_audio <= kTenth && !soundQueued();
        return videoAtEnd || audioAtEnd;
    }
    // Playback reached the end: the clocks stand at the lengths.
    void Finish();

    double Duration() const { return m_duration; }
    double EndTime() const { return m_endTime; }
    double AudioTime() const { return m_audio; }
    double VideoTime() const { return m_video; }

private:
    std::atomic<double> m_duration{0.0};
    std::atomic<double> m_endTime{0.0};
    std::atomic<double> m_audio{0.0};
    std::atomic<double> m_video{0.0};
};
