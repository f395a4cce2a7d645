#pragma once
// What every sound backend shares: the checks of a buffer description, the
// looping buffer in memory with its notifications, volume and the two
// cursors, and the real-time side's Take. A backend supplies the output:
// opening and closing it, telling when it is gone, and how far the sound
// heard lags behind what it has taken.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/sound_device.h"

namespace platform {

// kSoundOk, or kSoundInvalidParam for a description the contract refuses.
int32_t CheckSoundBufferDesc(const SoundBufferDesc* desc);

// Reference counting and the cooperative level, common to every device.
class SoundDeviceBase : public SoundDevice {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    int32_t SetCooperativeLevel(void*, uint32_t) override { return kSoundOk; }

protected:
    virtual ~SoundDeviceBase() = default;

private:
    std::atomic<uint32_t> m_refs{1};
};

class LoopBuffer : public SoundBuffer, public SoundNotify {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    int32_t QueryNotify(SoundNotify** notify) override;
    int32_t SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) override;
    int32_t SetCurrentPosition(uint32_t position) override;
    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override;
    int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
    int32_t Stop() override;
    int32_t Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                 uint32_t* length2, uint32_t flags) override;
    int32_t Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) override;
    int32_t Restore() override;
    int32_t SetVolume(int32_t volume) override;
    int32_t GetVolume(int32_t* volume) override;

    // Allocates the buffer's bytes and opens the output: kSoundOk,
    // kSoundOutOfMemory or kSoundNoDriver.
    int32_t Open();

protected:
    // Takes a reference to device, released with the last reference here.
    LoopBuffer(SoundDevice* device, const SoundPcmFormat& format, uint32_t size);
    virtual ~LoopBuffer();

    // Opens the output and lets it call Take; false when it did not open.
    virtual bool OpenOutput() = 0;
    // Closes it; Take is not called any more afterwards.
    virtual void CloseOutput() = 0;
    virtual bool OutputGone() = 0;
    // Returns once a Take that is running has ended.
    virtual void WaitOutTake() = 0;
    // Bytes between the write and the play cursor now.
    virtual int64_t PlayLagBytes() = 0;
    // Before the cursor or the playing state is read: an output that moves
    // them only when asked brings them up to its time.
    virtual void CatchUp() {}
    // Play and Stop, seen by the output (start or pause its stream).
    virtual void OnPlay() {}
    virtual void OnStop() {}
    // After SetCurrentPosition: a stopped output drops the sound it holds.
    virtual void OnReposition() {}
    // After each Unlock, on the writer's thread.
    virtual void OnUnlock() {}

    // The real-time side: len bytes from the write cursor to out (null: only
    // the cursor moves), scaled by the volume, signalling the notifications
    // passed; silence once stopped. The bytes a play without looping did not
    // reach stay silent. Returns how many notifications it signalled.
    uint32_t Take(uint8_t* out, uint32_t len);
    bool playing() const { return m_playing.load(std::memory_order_acquire); }
    // How many Unlocks the writer has made.
    uint32_t Unlocks() const { return m_published.load(std::memory_order_acquire); }
    // How far the write cursor moves, in whole blocks, until it has passed
    // the next notification's offset or, playing without looping, reached
    // the buffer's end; 0 when it will do neither.
    uint32_t BytesToNextSignal() const;

    const SoundPcmFormat m_format;
    const uint32_t m_size;

private:
    bool CheckLost();
    bool Inside(const void* region, uint32_t length) const;
    // n bytes from offset at to out, scaled; the bytes of a locked region
    // give silence. Under m_lockedMutex.
    void CopyOut(uint8_t* out, uint32_t at, uint32_t n, int32_t gain) const;
    // The notifications whose offsets lie in [from, to) (same lap), as bits.
    uint64_t Passed(uint32_t from, uint32_t to) const;
    // Signals those; how many.
    uint32_t Signal(uint64_t passed);

    static constexpr uint32_t kMaxNotifications = 64;

    std::atomic<uint32_t> m_refs{1};
    SoundDevice* const m_pDevice;
    uint8_t* m_pData = nullptr;
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_opened{false};
    std::atomic<uint32_t> m_cursor{0};
    std::atomic<uint32_t> m_published{0};
    std::atomic<int32_t> m_volume{0};
    std::atomic<int32_t> m_gain;
    // The regions a writer holds between Lock and Unlock, as offsets
    // [from, to). An output that reaches one while it is written plays
    // silence there, as an underrun, instead of reading torn sound; the
    // mutex orders every Take's reading against the writer's writing.
    struct Span {
        uint32_t from = 0;
        uint32_t to = 0;
    };
    mutable std::mutex m_lockedMutex;
    std::array<Span, 2> m_locked{};
    // Changed only while stopped; Stop waits out the Take that reads them.
    std::array<SoundNotifyPosition, kMaxNotifications> m_notifications{};
    uint32_t m_notificationCount = 0;
};

// CreateSoundBuffer for a backend whose buffer T is constructed from
// (device, format, size).
template <typename T, typename Device>
int32_t CreateLoopBuffer(Device* device, const SoundBufferDesc* desc, SoundBuffer** buffer) {
    if (!buffer) return kSoundInvalidParam;
    *buffer = nullptr;
    const int32_t checked = CheckSoundBufferDesc(desc);
    if (checked != kSoundOk) return checked;
    auto* created = new (std::nothrow) T(device, *desc->lpwfxFormat, desc->dwBufferBytes);
    if (!created) return kSoundOutOfMemory;
    const int32_t opened = created->Open();
    if (opened != kSoundOk) {
        created->Release();
        return opened;
    }
    *buffer = created;
    return kSoundOk;
}

}  // namespace platform
