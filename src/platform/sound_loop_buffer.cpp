/*
 * Runs a ring of 16-bit PCM in memory that a writer fills through Lock and Unlock while an output
 * drains it through Take. One atomic cursor marks how far the output has taken; the reported play
 * position is that cursor less the output's lag. The control calls and Take meet in atomics for
 * the state and a mutex for the locked spans. The notification table has no lock of its own, so it
 * changes only while playback is stopped and Stop has waited out a running Take. Once the output
 * is found gone, Play and Lock fail until Restore opens it again.
 */
#include "platform/sound_loop_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr int32_t kSoundInvalidCall = static_cast<int32_t>(0x88780032u);  // DSERR_INVALIDCALL
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;
constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr int32_t kGainBits = 24;
constexpr int32_t kUnityGain = 1 << kGainBits;

// The derived fields must agree with the basic ones, since cursor rounding later relies on
// nBlockAlign: 44100 Hz stereo needs a block of 4 and 176400 bytes per second.
bool FormatAccepted(const SoundPcmFormat* f) {
    return f && f->wFormatTag == kSoundFormatPcm && f->wBitsPerSample == 16 && (f->nChannels == 1 || f->nChannels == 2) &&
           f->nSamplesPerSec >= kMinRate && f->nSamplesPerSec <= kMaxRate && f->nBlockAlign == f->nChannels * 2 &&
           f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

// Volume is in hundredths of a decibel and the gain is fixed point with 24 fraction bits: 0 gives
// 16777216 (unity), -2000 gives a tenth of it, 1677722.
int32_t GainFor(int32_t volume) { return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * kUnityGain)); }

void CopyScaled(uint8_t* dst, const uint8_t* src, uint32_t bytes, int32_t gain) {
    if (gain == kUnityGain) {
        std::memcpy(dst, src, bytes);
        return;
    }
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        int16_t sample;
        std::memcpy(&sample, src + i, 2);
        // The product needs 64 bits. Adding half before the shift rounds to nearest: 1000 at gain
        // 1677722 gives 100. Gains never exceed unity, so the result fits 16 bits.
        const int64_t rounded = (int64_t{sample} * gain + (int64_t{1} << (kGainBits - 1))) >> kGainBits;
        const int16_t scaled = static_cast<int16_t>(rounded);
        std::memcpy(dst + i, &scaled, 2);
    }
}

}  // namespace

int32_t CheckSoundBufferDesc(const SoundBufferDesc* desc) {
    if (!desc || desc->dwSize != kSoundBufferDescSize || !FormatAccepted(desc->lpwfxFormat)) return kSoundInvalidParam;
    const uint32_t size = desc->dwBufferBytes;
    // A whole number of blocks makes the wrap at the end fall between frames, never inside one.
    if (size < kMinBufferBytes || size > kMaxBufferBytes || size % desc->lpwfxFormat->nBlockAlign != 0)
        return kSoundInvalidParam;
    return kSoundOk;
}

uint32_t SoundDeviceBase::Release() {
    const uint32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
}

LoopBuffer::LoopBuffer(SoundDevice* device, const SoundPcmFormat& format, uint32_t size)
    : m_format(format), m_size(size), m_pDevice(device), m_gain(kUnityGain) {
    m_pDevice->AddRef();
}

LoopBuffer::~LoopBuffer() {
    delete[] m_pData;
    m_pDevice->Release();
}

// The bytes start zeroed, so playing before the first write gives silence. After a failure
// m_opened stays false, and the caller's Release then frees the object without closing an output
// that never opened.
int32_t LoopBuffer::Open() {
    m_pData = new (std::nothrow) uint8_t[m_size]();
    if (!m_pData) return kSoundOutOfMemory;
    if (!OpenOutput()) return kSoundNoDriver;
    m_opened = true;
    return kSoundOk;
}

uint32_t LoopBuffer::Release() {
    const uint32_t left = --m_refs;
    if (left == 0) {
        // Closed here and not in the destructor: CloseOutput is virtual, and by the time the base
        // destructor runs the backend's part is gone. It also ends all Takes before the bytes are
        // freed.
        if (m_opened) CloseOutput();
        delete this;
    }
    return left;
}

int32_t LoopBuffer::QueryNotify(SoundNotify** notify) {
    if (!notify) return kSoundInvalidParam;
    AddRef();
    *notify = this;
    return kSoundOk;
}

int32_t LoopBuffer::SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) {
    if (count > kMaxNotifications || (count > 0 && !positions)) return kSoundInvalidParam;
    // Lets a play without looping that has already run out be seen as stopped before the check
    // below.
    CatchUp();
    if (playing()) return kSoundInvalidCall;
    // Every entry is checked before any is copied, so a refused call leaves the old table whole. A
    // count of 0 clears it.
    for (uint32_t i = 0; i < count; ++i)
        if (positions[i].dwOffset >= m_size || !positions[i].hEventNotify) return kSoundInvalidParam;
    std::copy(positions, positions + count, m_notifications.begin());
    m_notificationCount = count;
    return kSoundOk;
}

int32_t LoopBuffer::SetCurrentPosition(uint32_t position) {
    if (position >= m_size) return kSoundInvalidParam;
    // Rounds down to a frame: with 4-byte blocks, position 10 becomes 8.
    m_cursor = position - position % m_format.nBlockAlign;
    if (!playing()) OnReposition();
    return kSoundOk;
}

int32_t LoopBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    CatchUp();
    const uint32_t cursor = m_cursor;
    if (write) *write = cursor;
    if (play) {
        // The lag is rounded down to whole blocks and may reach back over the start: size 1000,
        // cursor 100 and lag 302 give 100 - 300 = -200, reported as 800. The signed 64-bit size
        // keeps that remainder from being taken unsigned.
        const int64_t lag = playing() ? PlayLagBytes() : 0;
        const int64_t size = m_size;
        const int64_t aligned = lag - lag % m_format.nBlockAlign;
        *play = static_cast<uint32_t>(((cursor - aligned) % size + size) % size);
    }
    return kSoundOk;
}

int32_t LoopBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    if (CheckLost()) return kSoundBufferLost;
    CatchUp();
    // Set before m_playing is released, so a Take that sees the play started also sees its looping
    // mode.
    m_looping = (flags & kSoundPlayLooping) != 0;
    m_playing.store(true, std::memory_order_release);
    OnPlay();
    return kSoundOk;
}

int32_t LoopBuffer::Stop() {
    CatchUp();
    m_playing = false;
    OnStop();
    // After Stop no event is signalled and the notification table may change.
    if (m_opened) WaitOutTake();
    return kSoundOk;
}

int32_t LoopBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                         uint32_t* length2, uint32_t flags) {
    if (!region1 || !length1 || offset >= m_size || bytes == 0 || bytes > m_size || flags != 0)
        return kSoundInvalidParam;
    if (CheckLost()) return kSoundBufferLost;
    // A range past the end is split in two: size 1000, offset 900 and 300 bytes give 100 bytes at
    // 900 and 200 at the start.
    const uint32_t first = std::min(bytes, m_size - offset);
    const uint32_t wrapped = bytes - first;
    if (wrapped > 0 && (!region2 || !length2)) return kSoundInvalidParam;
    {
        // Waits for a Take that is copying, so the writer gets the pointers only once later Takes
        // will treat these spans as silence.
        std::lock_guard<std::mutex> hold(m_lockedMutex);
        m_locked = {Span{offset, offset + first}, Span{0, wrapped}};
    }
    *region1 = m_pData + offset;
    *length1 = first;
    if (region2) *region2 = wrapped > 0 ? m_pData : nullptr;
    if (length2) *length2 = wrapped;
    return kSoundOk;
}

int32_t LoopBuffer::Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) {
    if (!Inside(region1, length1) || !Inside(region2, length2)) return kSoundInvalidParam;
    {
        std::lock_guard<std::mutex> hold(m_lockedMutex);
        // Drops both spans, whatever lengths were passed back.
        m_locked = {};
    }
    m_published.fetch_add(1, std::memory_order_release);
    OnUnlock();
    return kSoundOk;
}

int32_t LoopBuffer::Restore() {
    if (!m_lost) return kSoundOk;
    // The output closes before the bytes are cleared, so no Take reads them meanwhile. If
    // reopening fails, m_lost stays set and a later Restore tries again; after success the caller
    // has to refill the buffer and call Play.
    if (m_opened) CloseOutput();
    m_opened = false;
    std::memset(m_pData, 0, m_size);
    if (!OpenOutput()) return kSoundBufferLost;
    m_opened = true;
    m_lost = false;
    return kSoundOk;
}

int32_t LoopBuffer::SetVolume(int32_t volume) {
    if (volume < kSoundVolumeMin || volume > kSoundVolumeMax) return kSoundInvalidParam;
    m_volume = volume;
    m_gain = GainFor(volume);
    return kSoundOk;
}

int32_t LoopBuffer::GetVolume(int32_t* volume) {
    if (!volume) return kSoundInvalidParam;
    *volume = m_volume;
    return kSoundOk;
}

// No output (a Restore failed) counts as gone too.
bool LoopBuffer::CheckLost() {
    // The loss latches, so Stop runs once, on the call that finds it; only Restore clears it.
    if (!m_lost && (!m_opened || OutputGone())) {
        m_lost = true;
        Stop();
    }
    return m_lost;
}

bool LoopBuffer::Inside(const void* region, uint32_t length) const {
    if (!region) return length == 0;
    const auto* p = static_cast<const uint8_t*>(region);
    return p >= m_pData && p + length <= m_pData + m_size;
}

uint32_t LoopBuffer::Take(uint8_t* out, uint32_t len) {
    if (!playing()) {
        if (out) std::memset(out, 0, len);
        return 0;
    }
    // Only the ordering matters, not the value: it pairs with the release in Unlock.
    m_published.load(std::memory_order_acquire);
    const int32_t gain = m_gain;
    uint32_t cursor = m_cursor;
    uint32_t done = 0;
    uint64_t passed = 0;
    std::unique_lock<std::mutex> reading(m_lockedMutex, std::defer_lock);
    if (out) reading.lock();
    while (done < len) {
        // Each pass runs at most to the buffer's end: size 1000, cursor 900 and 300 bytes wanted
        // take 100, wrap, then take 200 and leave the cursor at 200. An offset passed on two laps
        // sets the same bit, so it is signalled once per Take.
        const uint32_t n = std::min(len - done, m_size - cursor);
        if (out) CopyOut(out + done, cursor, n, gain);
        passed |= Passed(cursor, cursor + n);
        done += n;
        cursor += n;
        if (cursor < m_size) continue;
        cursor = 0;
        if (!m_looping) {
            m_playing = false;
            if (out) std::memset(out + done, 0, len - done);
            break;
        }
    }
    if (reading.owns_lock()) reading.unlock();
    // The cursor first: a writer woken by a notification reads a cursor at
    // or past its offset, never one from before it.
    m_cursor = cursor;
    return Signal(passed);
}

void LoopBuffer::CopyOut(uint8_t* out, uint32_t at, uint32_t n, int32_t gain) const {
    const uint32_t end = at + n;
    // Goes in runs that end at the next span border: 100 bytes from 0 with [40, 60) locked give 40
    // copied, 20 silent, 40 copied. An empty span matches neither test.
    while (at < end) {
        uint32_t stop = end;
        bool locked = false;
        for (const Span& span : m_locked) {
            if (span.from <= at && at < span.to) {
                locked = true;
                stop = std::min(stop, span.to);
            } else if (span.from > at) {
                stop = std::min(stop, span.from);
            }
        }
        if (locked)
            std::memset(out, 0, stop - at);
        else
            CopyScaled(out, m_pData + at, stop - at, gain);
        out += stop - at;
        at = stop;
    }
}

uint32_t LoopBuffer::BytesToNextSignal() const {
    const uint32_t cursor = m_cursor;
    const bool looping = m_looping;
    const uint32_t block = m_format.nBlockAlign;
    uint32_t nearest = looping ? 0 : m_size - cursor;
    for (uint32_t i = 0; i < m_notificationCount; ++i) {
        const uint32_t offset = m_notifications[i].dwOffset;
        if (offset < cursor && !looping) continue;
        const uint32_t ahead = offset >= cursor ? offset - cursor : m_size - cursor + offset;
        // A notification counts as passed only when the cursor is beyond its offset, hence the
        // extra block: with 4-byte blocks, 3 bytes ahead needs 4, but 4 ahead needs 8.
        const uint32_t through = (ahead / block + 1) * block;
        if (nearest == 0 || through < nearest) nearest = through;
    }
    return nearest;
}

// The range is half open, so an offset on the border of two pieces belongs to the later one alone.
// One bit per entry fits because the table holds at most 64.
uint64_t LoopBuffer::Passed(uint32_t from, uint32_t to) const {
    uint64_t passed = 0;
    for (uint32_t i = 0; i < m_notificationCount; ++i)
        if (m_notifications[i].dwOffset >= from && m_notifications[i].dwOffset < to) passed |= uint64_t{1} << i;
    return passed;
}

// Goes in table order, not offset order, and entries that share an event signal it once each.
uint32_t LoopBuffer::Signal(uint64_t passed) {
    uint32_t signalled = 0;
    for (uint32_t i = 0; i < m_notificationCount; ++i) {
        if ((passed >> i & 1) == 0) continue;
        SignalEvent(m_notifications[i].hEventNotify);
        ++signalled;
    }
    return signalled;
}

}  // namespace platform
