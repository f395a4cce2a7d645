#include "engine/playback_clock.h"

#include "engine/engine_limits.h"

void PlaybackClock::StartMedia(double containerDuration) {
    m_duration = containerDuration;
    m_endTime = containerDuration;
}

void PlaybackClock::AddVideoStream(double streamDuration) {
    m_audio = 0.0;
    if (m_duration < streamDuration) {
        m_duration = streamDuration;
        m_endTime = streamDuration;
    }
}

void PlaybackClock::AddAudioStream(double streamDuration) {
    m_endTime = streamDuration;
    if (m_duration > m_endTime) m_endTime = m_duration.load();
    if (m_duration < kTenth && m_endTime > 1.0) m_duration = m_endTime.load();
}

bool PlaybackClock::HasLength() const { return !(m_duration < kTenth && m_endTime < kTenth); }

bool PlaybackClock::HasEnd() const { return !(m_endTime < kTenth); }

void PlaybackClock::Clear() {
    m_duration = 0.0;
    m_endTime = 0.0;
    m_video = 0.0;
    m_audio = 0.0;
}

void PlaybackClock::SeekTo(double target, bool hasSound) {
    m_video = target;
    if (m_audio > kTenth && hasSound) m_audio = target;
    if (target < kTenth) m_audio = target;
}

double PlaybackClock::ShownPosition() const {
    const double audio = m_audio;
    return audio != 0.0 ? audio : m_video.load();
}

void PlaybackClock::Finish() {
    m_audio = m_endTime.load();
    m_video = m_duration.load();
}
