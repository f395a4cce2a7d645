#include "engine/playback_state.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_limits.h"

PlaybackSnapshot PlaybackState::Snapshot() const {
    ScopedLock hold(&m_lock);
    return {m_state, m_generation, m_open, m_position, m_duration, m_endTime};
}

GraphState PlaybackState::State() const {
    ScopedLock hold(&m_lock);
    return m_state;
}

void PlaybackState::SetState(GraphState state) {
    ScopedLock hold(&m_lock);
    m_state = state;
}

uint32_t PlaybackState::Generation() const {
    ScopedLock hold(&m_lock);
    return m_generation;
}

void PlaybackState::StartMedia(double containerDuration) {
    ScopedLock hold(&m_lock);
    ++m_generation;
    m_soundEnded = false;
    m_floor = 0.0;
    m_container = containerDuration;
    m_videoStart = m_audioStart = 0.0;
    m_videoLength = m_audioLength = 0.0;
    m_hasVideoStart = m_hasAudioStart = false;
    UpdateLengths();
    Restart();
}

void PlaybackState::AddVideoStream(double streamDuration, double start) {
    ScopedLock hold(&m_lock);
    m_audio = 0.0;
    Restart();
    // The first video stream is the one played; a later one only adds its
    // length as before, with the same start.
    if (!m_hasVideoStart) {
        m_videoStart = start;
        m_hasVideoStart = true;
    }
    m_videoLength = std::max(m_videoLength, streamDuration);
    UpdateLengths();
}

void PlaybackState::AddAudioStream(double streamDuration, double start) {
    ScopedLock hold(&m_lock);
    // The last sound stream is the one played.
    m_audioStart = start;
    m_hasAudioStart = true;
    m_audioLength = streamDuration;
    UpdateLengths();
}

double PlaybackState::MediaStart() const {
    if (m_hasVideoStart && m_hasAudioStart) return std::min(m_videoStart, m_audioStart);
    if (m_hasVideoStart) return m_videoStart;
    if (m_hasAudioStart) return m_audioStart;
    return 0.0;
}

// A stream's length counts from the media's start to its own end, so a
// sound that begins before the picture adds its lead. The container's
// duration serves only where no video stream states one: containers differ
// on whether theirs includes the start offset.
void PlaybackState::UpdateLengths() {
    const double start = MediaStart();
    const double video = m_videoLength > 0.0 ? m_videoStart + m_videoLength - start : 0.0;
    const double audio = m_audioLength > 0.0 ? m_audioStart + m_audioLength - start : 0.0;
    double duration = video > 0.0 ? video : m_container;
    const double endTime = std::max(duration, audio);
    if (duration < kTenth && endTime > 1.0) duration = endTime;
    m_duration = duration;
    m_endTime = endTime;
}

bool PlaybackState::HasLength() const {
    ScopedLock hold(&m_lock);
    return !(m_duration < kTenth && m_endTime < kTenth);
}

bool PlaybackState::StatesLength() const {
    ScopedLock hold(&m_lock);
    return m_container > 0.0 || m_videoLength > 0.0 || m_audioLength > 0.0;
}

void PlaybackState::Opened() {
    ScopedLock hold(&m_lock);
    m_open = true;
}

bool PlaybackState::MediaOpen() const {
    ScopedLock hold(&m_lock);
    return m_open;
}

void PlaybackState::Clear() {
    ScopedLock hold(&m_lock);
    ++m_generation;
    m_soundEnded = false;
    m_state = Stopped;
    m_open = false;
    m_floor = 0.0;
    m_duration = m_endTime = 0.0;
    m_video = m_audio = 0.0;
    m_container = 0.0;
    m_videoStart = m_audioStart = 0.0;
    m_videoLength = m_audioLength = 0.0;
    m_hasVideoStart = m_hasAudioStart = false;
    Restart();
}

double PlaybackState::PictureTime(double streamTime) const {
    ScopedLock hold(&m_lock);
    return streamTime + m_videoStart - MediaStart();
}

double PlaybackState::SoundTime(double streamTime) const {
    ScopedLock hold(&m_lock);
    return streamTime + m_audioStart - MediaStart();
}

double PlaybackState::SoundStreamTime(double mediaTime) const {
    ScopedLock hold(&m_lock);
    return mediaTime - m_audioStart + MediaStart();
}

double PlaybackState::Floor() const {
    ScopedLock hold(&m_lock);
    return m_floor;
}

void PlaybackState::SetFromSound(double heardNow) {
    ScopedLock hold(&m_lock);
    if (m_state != Playing) return;
    m_audio = AtLeastFloor(heardNow);
    Publish();
}

void PlaybackState::SetFromPicture(double seconds) {
    ScopedLock hold(&m_lock);
    m_video = AtLeastFloor(seconds);
    Publish();
}

void PlaybackState::SoundEnded(uint32_t generation) {
    ScopedLock hold(&m_lock);
    if (generation != m_generation || m_soundEnded) return;
    m_soundEnded = true;
    Publish();
}

bool PlaybackState::SoundEndHeard() const {
    ScopedLock hold(&m_lock);
    return m_soundEnded;
}

int64_t PlaybackState::SeekTo(int64_t seconds, bool hasSound) {
    ScopedLock hold(&m_lock);
    ++m_generation;
    m_soundEnded = false;
    const double target = static_cast<double>(seconds);
    m_floor = target;
    m_video = target;
    // Without sound the sound's time is 0 while playing; the end left it at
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

bool PlaybackState::Finish(double presentedEnd) {
    ScopedLock hold(&m_lock);
    if (m_state != Playing) return false;
    m_state = Stopped;
    if (presentedEnd > 0.0) {
        m_endTime = presentedEnd;
        m_duration = presentedEnd;
    }
    m_audio = m_endTime;
    m_video = m_duration;
    Restart();
    return true;
}

double PlaybackState::AudioTime() const {
    ScopedLock hold(&m_lock);
    return m_audio;
}

double PlaybackState::VideoTime() const {
    ScopedLock hold(&m_lock);
    return m_video;
}
