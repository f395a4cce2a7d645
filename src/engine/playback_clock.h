#pragma once
// The engine's times, in seconds of the media, counted from the media's
// start: the earliest start of its streams, so a file whose streams begin at
// 10 s plays from 0, and each stream's own times are moved onto that line
// (PictureTime, SoundTime) before they are compared.
//
// The audio clock is the time of the sound being heard now: the media time
// of the PCM at the output's play position, that is the time written less
// what is buffered ahead of the play cursor and less the device's own
// latency, as the sound output tells it between its notifications
// (AudioRenderer::HeardTime). SetFromSound is the one place it is written,
// while playing; it holds its value while nothing timed is heard (before
// the first sound, after a seek until the sound from the target is heard)
// and while paused or stopped. The video
// clock is the time of the picture last converted (SetFromPicture). Neither
// goes below the start or the last seek's target.
//
// The duration is the video stream's length from the media's start (the
// container's when no video stream states one, the sound's when neither
// does), the end time the later of it and the sound's; both are the lengths
// the file states and serve the host's display and the seek limits. The end
// of playback itself is found from what was presented (MediaGraph::AtEnd),
// and Finish then sets the lengths to what was presented.
//
// The graph thread sets the lengths at an open and moves the clocks at a
// seek and a close. Every value is atomic.
#include <atomic>
#include <cstdint>

#include "engine/engine_limits.h"

class PlaybackClock {
public:
    // An open: the container states containerDuration.
    void StartMedia(double containerDuration);
    // A video stream of that length opened, its times starting at start (in
    // the container's time line): the audio clock starts again.
    void AddVideoStream(double streamDuration, double start);
    // A sound stream of that length opened, starting at start.
    void AddAudioStream(double streamDuration, double start);
    // False when neither length reaches a tenth of a second.
    bool HasLength() const;
    // The render thread shows pictures only with an end time.
    bool HasEnd() const;
    // A close: everything back to 0.
    void Clear();

    // A stream's time (from its own start) on the media's time line.
    double PictureTime(double streamTime) const { return streamTime + m_videoStart - MediaStart(); }
    double SoundTime(double streamTime) const { return streamTime + m_audioStart - MediaStart(); }
    // And back: the sound stream's own time of a media time.
    double SoundStreamTime(double mediaTime) const { return mediaTime - m_audioStart + MediaStart(); }
    // The start, or the target of the last seek.
    double Floor() const { return m_floor; }

    // Sound from before the media's start (an encoder's delay), or from
    // before a seek's target (the rest of the frame the seek landed in),
    // counts as that start, so the position never goes back; so does the
    // picture standing at a seek's target, which began before it.
    void SetFromSound(double heardNow) {
        m_audio = AtLeastFloor(heardNow);
        Publish();
    }
    void SetFromPicture(double seconds) {
        m_video = AtLeastFloor(seconds);
        Publish();
    }
    // A seek to whole seconds from the media's start. The audio clock
    // follows only when sound was already playing (or the target is the
    // start), so a file whose sound never began keeps reporting the
    // picture's time. Returns where the demultiplexer is to seek, in
    // microseconds of the container's time line.
    int64_t SeekTo(int64_t seconds, bool hasSound);

    // What GetTimes and OnPosition report: the sound's time, the picture's
    // until sound has played. It never goes back between an open, a seek or
    // a close: a sound clock that starts after the pictures ran (a sink that
    // starts late) or a heard time that jitters back does not move it.
    double Position() const { return m_position; }
    // Playback reached the end after presenting up to presentedEnd seconds
    // (0 when nothing timed was presented): the lengths become what was
    // presented and the clocks stand at them.
    void Finish(double presentedEnd);

    double Duration() const { return m_duration; }
    double EndTime() const { return m_endTime; }
    double AudioTime() const { return m_audio; }
    double VideoTime() const { return m_video; }
    // Changes at every open, seek and close: a picture converted before a
    // change is not shown after it.
    uint32_t Generation() const { return m_generation; }

private:
    double MediaStart() const;
    double AtLeastFloor(double seconds) const {
        const double floor = m_floor;
        return seconds > floor ? seconds : floor;
    }
    void UpdateLengths();
    double Current() const;
    // Raises the position to Current; Restart sets it there.
    void Publish();
    void Restart() { m_position = Current(); }

    std::atomic<double> m_duration{0.0};
    std::atomic<double> m_endTime{0.0};
    std::atomic<double> m_audio{0.0};
    std::atomic<double> m_video{0.0};
    std::atomic<double> m_position{0.0};
    // What the open found, in the container's time line; a length of 0 is
    // one that was not stated.
    std::atomic<double> m_container{0.0};
    std::atomic<double> m_videoStart{0.0};
    std::atomic<double> m_videoLength{0.0};
    std::atomic<double> m_audioStart{0.0};
    std::atomic<double> m_audioLength{0.0};
    std::atomic<bool> m_hasVideoStart{false};
    std::atomic<bool> m_hasAudioStart{false};
    std::atomic<uint32_t> m_generation{0};
    // The start, or the target of the last seek.
    std::atomic<double> m_floor{0.0};
};
