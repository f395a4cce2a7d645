#pragma once
// What the engine is doing and where it stands, in one place: the state of
// playback, the generation of the media (a picture made before an open, a
// seek or a close is not shown after it) and the times, all under one lock,
// so a reader gets them as one consistent snapshot. GetTimes and OnPosition
// both report Snapshot().position.
//
// Times are in seconds of the media, counted from the media's start: the
// earliest start of its streams, so a file whose streams begin at 10 s plays
// from 0, and each stream's own times are moved onto that line
// (PictureTime, SoundTime) before they are compared.
//
// The sound's time is that of the sound heard now (the sound feed reads it
// from the output; SetFromSound is its one writer, and it counts only while
// playing). The picture's time is that of the picture last converted
// (SetFromPicture). Neither goes below the start or the last seek's target.
// The position is the sound's time, or the picture's until sound is heard;
// it never goes back between an open, a seek or a close.
//
// The duration is the video stream's length from the media's start (the
// container's when no video stream states one, the sound's when neither
// does), the end time the later of it and the sound's: the lengths the file
// states, which serve the host's display and the seek limits; 0 for media
// that states none, until its end. The end of
// playback itself is found from what was presented, and Finish then sets the
// lengths to what was presented.
#include <cstdint>

#include "api/media_graph.h"
#include "base/critical_lock.h"

struct PlaybackSnapshot {
    GraphState state = Stopped;
    uint32_t generation = 0;
    bool open = false;  // media opened and not closed since
    double position = 0.0;
    double duration = 0.0;
    double endTime = 0.0;
};

class PlaybackState {
public:
    PlaybackSnapshot Snapshot() const;
    GraphState State() const;
    void SetState(GraphState state);
    // Changes at every open, seek and close.
    uint32_t Generation() const;

    // An open: the container states containerDuration.
    void StartMedia(double containerDuration);
    // A video stream of that length opened, its times starting at start (in
    // the container's time line): the sound's time starts again.
    void AddVideoStream(double streamDuration, double start);
    // A sound stream of that length opened, starting at start.
    void AddAudioStream(double streamDuration, double start);
    // False when neither length reaches a tenth of a second.
    bool HasLength() const;
    // Whether the container or a stream states a length at all: one that
    // states none (raw H.264, a pipe) has its length found by playing it.
    bool StatesLength() const;
    // The open succeeded: pictures and the end test run until Clear.
    void Opened();
    bool MediaOpen() const;
    // A close: everything back to 0, stopped.
    void Clear();

    // A stream's time (from its own start) on the media's time line.
    double PictureTime(double streamTime) const;
    double SoundTime(double streamTime) const;
    // And back: the sound stream's own time of a media time.
    double SoundStreamTime(double mediaTime) const;
    // The start, or the target of the last seek.
    double Floor() const;

    // Sound from before the media's start (an encoder's delay), or from
    // before a seek's target (the rest of the frame the seek landed in),
    // counts as that start, so the position never goes back; so does the
    // picture standing at a seek's target, which began before it. Paused,
    // stopped or at the end the sound's time holds where it stands (the
    // sound still in the output when a pause came is heard, but the
    // position waits for the next Play).
    void SetFromSound(double heardNow);
    void SetFromPicture(double seconds);
    // The sound has been heard to its end in generation: from here until
    // the next open, seek or close the pictures that play on past it carry
    // the position. One from an older generation is ignored.
    void SoundEnded(uint32_t generation);
    // Whether it has, in the current generation.
    bool SoundEndHeard() const;
    // A seek to whole seconds from the media's start. The sound's time
    // follows only when sound was already playing (or the target is the
    // start), so a file whose sound never began keeps reporting the
    // picture's time. Returns where the demultiplexer is to seek, in
    // microseconds of the container's time line.
    int64_t SeekTo(int64_t seconds, bool hasSound);
    // Playing reached the end after presenting up to presentedEnd seconds (0
    // when nothing timed was presented): stopped, with the lengths set to
    // what was presented and the times standing at them. False, and nothing
    // changes, when the engine no longer plays.
    bool Finish(double presentedEnd);

    double Position() const { return Snapshot().position; }
    double Duration() const { return Snapshot().duration; }
    double EndTime() const { return Snapshot().endTime; }
    double AudioTime() const;
    double VideoTime() const;

private:
    // The rest run under m_lock.
    double MediaStart() const;
    double AtLeastFloor(double seconds) const { return seconds > m_floor ? seconds : m_floor; }
    void UpdateLengths();
    double Current() const {
        if (m_soundEnded) return m_audio > m_video ? m_audio : m_video;
        return m_audio != 0.0 ? m_audio : m_video;
    }
    // Raises the position to Current; Restart sets it there.
    void Publish() {
        if (Current() > m_position) m_position = Current();
    }
    void Restart() { m_position = Current(); }

    mutable CriticalLock m_lock;
    GraphState m_state = Stopped;
    uint32_t m_generation = 0;
    double m_duration = 0.0;
    double m_endTime = 0.0;
    double m_audio = 0.0;
    double m_video = 0.0;
    double m_position = 0.0;
    // What the open found, in the container's time line; a length of 0 is
    // one that was not stated.
    double m_container = 0.0;
    double m_videoStart = 0.0;
    double m_videoLength = 0.0;
    double m_audioStart = 0.0;
    double m_audioLength = 0.0;
    bool m_hasVideoStart = false;
    bool m_hasAudioStart = false;
    double m_floor = 0.0;
    bool m_open = false;
    bool m_soundEnded = false;
};
