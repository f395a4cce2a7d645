#pragma once
// When the render thread shows each picture. Pictures are due at their
// timestamps on one time line, held as an anchor (a moment on the monotonic
// clock and the media time it stands for), so each wait runs toward an
// absolute moment and no error adds up from picture to picture. While sound
// is heard its clock leads: the distance between the two, averaged over the
// last pictures (a sound output's clock may move in steps of its periods),
// moves the anchor onto the sound at once whenever it leaves the sync band,
// and by a small share of it at each picture inside the band, since a sound
// device's clock runs a little faster or slower than the monotonic one (by
// hundreds of parts per million) and the pictures would otherwise slide
// across the whole band and back. A jump beyond kSoundJump (a clock that
// restarted) moves the anchor at once, and a picture an hour or more off
// the time line starts a new one. Without
// sound (none, not yet heard, or ended) the pictures keep the anchor and so
// run by their own timestamps.
//
// The render thread alone uses it.
#include <cstdint>
#include <optional>

#include "api/media_graph.h"

// The averaged distance from the sound's clock that the schedule lets stand.
constexpr double kSyncBand = 0.005;  // seconds
// A distance this large is not jitter: the schedule moves at once.
constexpr double kSoundJump = 0.1;  // seconds
// The weight of each new distance in the average (about the last eight
// pictures count).
constexpr double kDistanceWeight = 0.125;
// The share of the averaged distance inside the band that each picture
// takes up: a steady rate difference then leaves a distance of the drift of
// ten pictures (under 0.1 ms at 300 ppm), and a clock's period steps move a
// picture by a tenth of their average.
constexpr double kEaseShare = 0.1;
// How long the first picture after a start, seek or resume waits for its
// sound to be heard before the pictures go on by themselves.
constexpr uint64_t kSoundStartWaitUs = 1000000;

// What the schedule decided for one picture.
struct PicturePlan {
    enum Kind {
        Show,  // at due
        Drop,  // too late to be worth showing: a later one is waiting
        Hold,  // its sound is not heard yet: ask again when sound comes
    } kind;
    // Microseconds on the monotonic clock; for Hold, when the pictures go
    // on without their sound.
    uint64_t due;
};

// The conversion of a picture, as the schedule weighs it: how long it took
// (0 when it has not been made), and how long it is still expected to take.
struct PictureWork {
    uint64_t spentUs = 0;
    uint64_t remainingUs = 0;
};

// The sound as the render thread sees it before a picture.
struct SoundNow {
    std::optional<double> heard;  // media time heard now, while sound plays
    bool expected;                // sound is to come (its clock leads once heard)
};

class PictureSchedule {
public:
    // Forget the time line: the next picture starts a new one (an open, a
    // seek, a pause).
    void Restart();
    // The plan for the picture at media time picture, interval microseconds
    // long (nominal), at now. The time line starts as if the first picture
    // had been ready when its conversion began, and a picture is as late as
    // it will be once converted. mayDrop: another picture is waiting, or this is the last
    // one; never the first since Restart.
    PicturePlan Plan(double picture, double intervalUs, uint64_t now, const SoundNow& sound, bool mayDrop,
                     const PictureWork& work = {});
    // The picture was handed to the host.
    void Shown(double picture, uint64_t due);

    // Whether a picture was shown since Restart, when the last one's
    // interval ends (its due moment plus the time from the picture before
    // it, shown or dropped, or the nominal interval when longer), and its
    // media end. When the pictures after it were dropped, the last of those
    // ends the pictures instead, at its due moment plus the nominal interval.
    bool ShownAny() const { return m_lastShown.has_value(); }
    uint64_t LastShownEnds(double intervalUs) const;
    double LastShownMediaEnd(double intervalUs) const;
    // The time to give a picture that came without one.
    double NextUntimed(double intervalUs) const;

private:
    void Anchor(uint64_t wall, double media);
    void FollowSound(double heard, uint64_t now);
    double MediaAt(uint64_t wall) const;
    double LastInterval(double intervalUs) const;

    bool m_anchored = false;
    double m_distance = 0.0;  // averaged sound - schedule, seconds
    uint64_t m_anchorWall = 0;
    double m_anchorMedia = 0.0;
    std::optional<uint64_t> m_holdSince;
    bool m_soundSeen = false;
    std::optional<double> m_lastShown;
    // The last picture shown or dropped, and the one before the last shown:
    // a dropped picture still stood between its neighbours.
    std::optional<double> m_lastPassed;
    std::optional<double> m_beforeLast;
    uint64_t m_lastDue = 0;
    // The last picture passed was dropped, when it was due.
    bool m_droppedLast = false;
    uint64_t m_droppedDue = 0;
};

// The wait before a picture is shown again (paused, stopped, no video, or
// the first pictures after a flush): ten intervals while paused or
// stopped, 10 ms while the first pictures arrive; media without pictures of
// their own (no video, a still) step 10 ms only while playing.
struct RepeatPacing {
    double frameInterval;  // microseconds
    GraphState state;
    int framesSinceFlush;
    bool pictures;  // the media's pictures are to come
};
uint64_t RepeatWait(const RepeatPacing& in);
