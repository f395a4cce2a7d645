#include "engine/sound_feed.h"

#include <cstring>
#include <new>

#include "platform/sound_device.h"

void SoundFeed::MakeOutput() {
    if (m_output) return;
    // The output starts at each open; the device's first start, the longest
    // part of it, is taken here instead, before the first picture waits.
    platform::PrepareSound();
    auto* output = new (std::nothrow) AudioRenderer(this, m_shared.time);
    if (output) output->SetPlaying(m_shared.playback.State() == Playing);
    m_output = output;
}

bool SoundFeed::Active() {
    AudioRenderer* output = m_output;
    return output && output->IsActive();
}

void SoundFeed::StartForStream() {
    AudioRenderer* output = m_output;
    const WAVEFORMATEX* format = m_shared.audio.GetWaveFormat();
    if (!output || !format) return;
    if (output->IsActive() && m_format && std::memcmp(&*m_format, format, sizeof *format) == 0) return;
    m_format.reset();
    if (output->Start(format) == 0) m_format = *format;
}

void SoundFeed::FollowState() {
    AudioRenderer* output = m_output;
    if (output) output->SetPlaying(m_shared.playback.State() == Playing);
}

void SoundFeed::Arrived() {
    AudioRenderer* output = m_output;
    if (output) output->SoundArrived();
}

void SoundFeed::Restart() {
    ScopedLock hold(&m_lock);
    m_hasSoundEnd = false;
    m_soundEnd = 0.0;
    AudioRenderer* output = m_output;
    if (output) output->DropTimes();
}

void SoundFeed::SetVolume(int volume) {
    AudioRenderer* output = m_output;
    if (output) output->SetVolume(volume);
}

void SoundFeed::GetVolume(int* volume) {
    AudioRenderer* output = m_output;
    if (output) output->GetVolume(volume);
}

std::optional<double> SoundFeed::Heard() {
    AudioRenderer* output = m_output;
    if (!output || m_shared.audio.GetStreamIndex() == -1) return std::nullopt;
    ScopedLock hold(&m_lock);
    const std::optional<double> heard = output->HeardTime();
    if (heard) m_shared.playback.SetFromSound(*heard);
    return heard;
}

bool SoundFeed::Done(const std::optional<double>& heard) {
    AudioRenderer* output = m_output;
    AudioDecoder& audio = m_shared.audio;
    if (audio.GetStreamIndex() == -1 || !output || !output->IsPlaying()) return true;
    if (!audio.CodecEnded() || audio.GetQueuedBytes() != 0) return false;
    const std::optional<double> end = End();
    if (!end) return true;
    PlaybackState& playback = m_shared.playback;
    const uint32_t generation = playback.Generation();
    if (playback.SoundEndHeard()) return true;
    if (!heard || *heard < *end) {
        m_endHeardSince.reset();
        return false;
    }
    const uint64_t now = m_shared.time.NowMicros();
    if (!m_endHeardSince) m_endHeardSince = now;
    if (now - *m_endHeardSince < kEndHeardMarginUs) return false;
    playback.SoundEnded(generation);
    return true;
}

SoundNow SoundFeed::ForPictures() {
    const std::optional<double> heard = Heard();
    if (Done(heard)) return {std::nullopt, false};
    return {heard, m_shared.playback.State() == Playing};
}

std::optional<double> SoundFeed::End() const {
    ScopedLock hold(&m_lock);
    if (!m_hasSoundEnd) return std::nullopt;
    return m_soundEnd;
}

int SoundFeed::ReadAudio(uint8_t* buf, int len) {
    AudioStamp ignored;
    return ReadTimedAudio(buf, len, &ignored);
}

// The stamp tells the output the media time of what it is given, from which
// it tells the time heard. Silence after the sound is timed at the sound's
// end, so the clock stands there once it has all been heard; silence while
// not playing has no time, so the clock holds.
int SoundFeed::ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) {
    *stamp = AudioStamp{};
    if (!buf || len <= 0) return -1;
    ScopedLock hold(&m_lock);
    PlaybackState& playback = m_shared.playback;
    // Silence all of it: the output waits for sound to start with.
    if (playback.State() != Playing) {
        std::memset(buf, 0, static_cast<size_t>(len));
        return len;
    }
    // The sound goes on from where it ended, or starts at the start or the
    // seek's target: sound that begins later is preceded by silence, so the
    // clock runs from there and the pictures before it are shown on time.
    const double from = m_hasSoundEnd ? m_soundEnd : playback.Floor();
    const PcmRead read = m_shared.audio.ReadPcm(buf, len, playback.SoundStreamTime(from));
    Pulled();
    const int result = read.silentBytes;
    // No stream open (a file without sound after one with it): silence, not
    // whatever the buffer region held before.
    if (result < 0 || m_mute) std::memset(buf, 0, static_cast<size_t>(len));
    if (result < 0) return result;
    const int soundBytes = len - result;
    const uint32_t bytesPerSecond = read.bytesPerSecond;
    if (read.start && soundBytes > 0 && bytesPerSecond > 0) {
        const double start = playback.SoundTime(*read.start);
        *stamp = AudioStamp{true, start, soundBytes};
        m_soundEnd = start + static_cast<double>(soundBytes) / bytesPerSecond;
        m_hasSoundEnd = true;
    } else if (soundBytes == 0 && m_hasSoundEnd) {
        *stamp = AudioStamp{true, m_soundEnd, 0};
    }
    return result;
}

// The pull made room in the PCM queue, and may have moved the time heard.
void SoundFeed::Pulled() {
    m_shared.readWake.Signal();
    if (m_awaited) m_shared.presentWake.Signal();
}
