#include "engine/frame_pacing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMicrosPerSecond = 1000000.0;
constexpr double kIdleFactor = 10.0;
constexpr double kStartupStep = 10000.0;  // the first pictures after a flush
constexpr double kLongestWait = 1000000.0;
constexpr double kCappedWait = 900000.0;
constexpr int kStartupFrames = 2;
// A picture this far from the time line is not on it: its timestamp jumped
// (damaged media give ones centuries off). The time line starts again at
// it, as after a seek, rather than hold it for ever or run the moment's sum
// out of its range.
constexpr double kOffTheLineUs = 3600.0 * kMicrosPerSecond;

}  // namespace

void PictureSchedule::Restart() { *this = PictureSchedule{}; }

void PictureSchedule::Anchor(uint64_t wall, double media) {
    m_anchored = true;
    m_anchorWall = wall;
    m_anchorMedia = media;
    m_distance = 0.0;
}

void PictureSchedule::FollowSound(double heard, uint64_t now) {
    const double distance = heard - MediaAt(now);
    if (!m_anchored || std::abs(distance) > kSoundJump) {
        Anchor(now, heard);
        return;
    }
    m_distance += (distance - m_distance) * kDistanceWeight;
    const double step = std::abs(m_distance) > kSyncBand ? m_distance : m_distance * kEaseShare;
    m_anchorMedia += step;
    m_distance -= step;
}

double PictureSchedule::MediaAt(uint64_t wall) const {
    return m_anchorMedia + static_cast<double>(static_cast<int64_t>(wall - m_anchorWall)) / kMicrosPerSecond;
}

PicturePlan PictureSchedule::Plan(double picture, double intervalUs, uint64_t now, const SoundNow& sound,
                                  bool mayDrop, const PictureWork& work) {
    if (sound.heard) {
        m_soundSeen = true;
        FollowSound(*sound.heard, now);
    } else if (sound.expected && !m_soundSeen) {
        // The first picture waits for its sound, so the two start together;
        // a sound that never comes holds it back only so long.
        if (!m_holdSince) m_holdSince = now;
        if (now - *m_holdSince < kSoundStartWaitUs) return {PicturePlan::Hold, *m_holdSince + kSoundStartWaitUs};
    }
    const uint64_t ready = now + work.remainingUs;
    // A time that is no number has no place on any time line.
    if (!std::isfinite(picture)) return {PicturePlan::Show, ready};
    if (!m_anchored) Anchor(now - work.spentUs, picture);
    if (std::abs(picture - MediaAt(now)) * kMicrosPerSecond >= kOffTheLineUs) Anchor(now, picture);
    const double offsetUs = (picture - m_anchorMedia) * kMicrosPerSecond;
    const int64_t due = static_cast<int64_t>(m_anchorWall) + static_cast<int64_t>(std::llround(offsetUs));
    const int64_t late = static_cast<int64_t>(ready) - due;
    if (mayDrop && m_lastShown && late > static_cast<int64_t>(intervalUs)) {
        m_lastPassed = picture;
        m_droppedLast = true;
        m_droppedDue = static_cast<uint64_t>(std::max<int64_t>(due, 0));
        return {PicturePlan::Drop, now};
    }
    return {PicturePlan::Show, late > 0 ? ready : static_cast<uint64_t>(due)};
}

void PictureSchedule::Shown(double picture, uint64_t due) {
    m_beforeLast = m_lastPassed;
    m_lastShown = picture;
    m_lastPassed = picture;
    m_lastDue = due;
    m_droppedLast = false;
}

double PictureSchedule::LastInterval(double intervalUs) const {
    double us = intervalUs;
    if (m_lastShown && m_beforeLast && *m_lastShown > *m_beforeLast)
        us = std::max(us, (*m_lastShown - *m_beforeLast) * kMicrosPerSecond);
    return us;
}

uint64_t PictureSchedule::LastShownEnds(double intervalUs) const {
    if (m_droppedLast) return m_droppedDue + static_cast<uint64_t>(intervalUs);
    return m_lastDue + static_cast<uint64_t>(LastInterval(intervalUs));
}

double PictureSchedule::LastShownMediaEnd(double intervalUs) const {
    if (!m_lastShown) return 0.0;
    if (m_droppedLast) return *m_lastPassed + intervalUs / kMicrosPerSecond;
    return *m_lastShown + LastInterval(intervalUs) / kMicrosPerSecond;
}

double PictureSchedule::NextUntimed(double intervalUs) const {
    return m_lastShown ? *m_lastShown + intervalUs / kMicrosPerSecond : 0.0;
}

uint64_t RepeatWait(const RepeatPacing& in) {
    double d = in.frameInterval;
    const bool idle = in.state == Paused || in.state == Stopped;
    if (idle) d *= kIdleFactor;
    if (in.framesSinceFlush <= kStartupFrames && (in.pictures || !idle)) d = kStartupStep;
    if (!(d > 0)) return 0;
    return static_cast<uint64_t>(d < kLongestWait ? d : kCappedWait);
}
