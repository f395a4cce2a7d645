#include "engine/playback_clock.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_limits.h"

void PlaybackClock::StartMedia(double containerDuration) {
    ++m_generation;
    m_floor = 0.0;
    m_container = containerDuration;
    m_videoStart = m_audioStart = 0.0;
    m_videoLength = m_audioLength = 0.0;
    m_hasVideoStart = m_hasAudioStart = false;
    UpdateLengths();
    Restart();
}

void PlaybackClock::AddVideoStream(double streamDuration, double start) {
    m_audio = 0.0;
    Restart();
    // The first video stream is the one played; a later one only adds its
    // length as before, with the same start.
    if (!m_hasVideoStart) {
        m_videoStart = start;
        m_hasVideoStart = true;
    }
    m_videoLength = std::max(m_videoLength.load(), streamDuration);
    UpdateLengths();
}

void PlaybackClock::AddAudioStream(double streamDuration, double start) {
    // The last sound stream is the one played.
    m_audioStart = start;
    m_hasAudioStart = true;
    m_audioLength = streamDuration;
    UpdateLengths();
}

double PlaybackClock::MediaStart() const {
    if (m_hasVideoStart && m_hasAudioStart) return std::min(m_videoStart.load(), m_audioStart.load());
    if (m_hasVideoStart) return m_videoStart;
    if (m_hasAudioStart) return m_audioStart;
    return 0.0;
}

// A stream's length counts from the media's start to its own end, so a
// sound that begins before the picture adds its lead. The container's
// duration serves only where no video stream states one: containers differ
// on whether theirs includes the start offset.
void PlaybackClock::UpdateLengths() {
    const double start = MediaStart();
    const double video = m_videoLength > 0.0 ? m_videoStart + m_videoLength - start : 0.0;
    const double audio = m_audioLength > 0.0 ? m_audioStart + m_audioLength - start : 0.0;
    double duration = video > 0.0 ? video : m_container.load();
    double endTime = std::max(duration, audio);
    if (duration < kTenth && endTime > 1.0) duration = endTime;
    m_duration = duration;
    m_endTime = endTime;
}

bool PlaybackClock::HasLength() const { return !(m_duration < kTenth && m_endTime < kTenth); }

bool PlaybackClock::HasEnd() const { return !(m_endTime < kTenth); }

void PlaybackClock::Clear() {
    ++m_generation;
    m_floor = 0.0;
    m_duration = 0.0;
    m_endTime = 0.0;
    m_video = 0.0;
    m_audio = 0.0;
    m_container = 0.0;
    m_videoStart = m_audioStart = 0.0;
    m_videoLength = m_audioLength = 0.0;
    m_hasVideoStart = m_hasAudioStart = false;
    Restart();
}

int64_t PlaybackClock::SeekTo(int64_t seconds, bool hasSound) {
    ++m_generation;
    const double target = static_cast<double>(seconds);
    m_floor = target;
    m_video = target;
    // Without sound the audio clock is 0 while playing; the end left it at
    // the end time, which must not stand for the position after the seek.
    if (!hasSound) m_audio = 0.0;
    if (m_audio > kTenth && hasSound) m_audio = target;
    if (target < kTenth) m_audio = target;
    Restart();
    // A stream may state any start: the sum saturates where its microseconds
    // would leave 64 bits.
    const double start = std::isfinite(MediaStart()) ? MediaStart() : 0.0;
    return static_cast<int64_t>(std::clamp(target + start, -kSeekMaximum, kSeekMaximum) * 1000000.0);
}

double PlaybackClock::Current() const {
    const double audio = m_audio;
    return audio != 0.0 ? audio : m_video.load();
}

void PlaybackClock::Publish() {
    const double now = Current();
    double shown = m_position;
    while (now > shown && !m_position.compare_exchange_weak(shown, now)) {
    }
}

void PlaybackClock::Finish(double presentedEnd) {
    if (presentedEnd > 0.0) {
        m_endTime = presentedEnd;
        m_duration = presentedEnd;
    }
    m_audio = m_endTime.load();
    m_video = m_duration.load();
    Restart();
}
