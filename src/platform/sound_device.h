#pragma once
// Stands in for the part of DirectSound the audio renderer uses: a device, a
// looping secondary buffer in a PCM format, position notifications, volume.
//
// Driver contract (every backend keeps all of it; SoundCreate chooses one):
// - Results are HRESULT-style: kSoundOk (0) or a negative code below.
// - SoundCreate opens the first backend that answers, else the silent
//   output, which needs no device. On Linux: PulseAudio when a server's
//   socket takes a connection (none is spawned), also one that does not
//   answer in time (a stopped or hung server: its buffers start lost, see
//   below), else SDL2's audio output; SDL_AUDIODRIVER set (an SDL driver
//   asked for by name) passes PulseAudio by. On Windows: DirectSound's default device. MG_SOUND=pulse, sdl,
//   directsound or silent asks for that one alone; it fails (kSoundNoDriver,
//   no object) when it does not open. SilentSoundCreate opens the silent
//   output.
// - CreateSoundBuffer accepts only 16-bit PCM with one or two channels at a
//   rate from 100 to 200000 Hz whose block and byte-rate fields agree, and a
//   size of 4 bytes to 256 MiB in whole sample frames; anything else is
//   kSoundInvalidParam and no buffer; kSoundNoDriver when the output will
//   not open in that format. The buffer starts silent, stopped, at position
//   0, at full volume.
// - Two cursors move through the buffer in real time while it plays,
//   wrapping (Play with kSoundPlayLooping; without it the buffer stops at its
//   end). The write cursor is the first byte the output has not taken yet:
//   what is written from there on is heard. The play cursor is the byte
//   being heard now: the write cursor less what the output (its own buffers
//   and the sound server's) holds, kept current between the backend's
//   periods, so it moves smoothly with the sound that comes out. Each
//   notification offset signals its event as the write cursor passes it (the
//   bytes before it are taken and may be overwritten); the cursor starting
//   on an offset passes it.
// - SetCurrentPosition on a stopped buffer moves both cursors there: what
//   the output (its own buffers and the sound server's) holds from before
//   is not heard, and the next Play is heard from the new position.
// - Lock hands out the region [offset, offset + bytes) as at most two pieces
//   (the second when it wraps); what is written there before Unlock is heard
//   when the cursor gets there. Unlock publishes the writes.
// - Volume is hundredths of a dB, kSoundVolumeMin..kSoundVolumeMax (others
//   refused); samples are scaled by 10^(volume / 2000).
// - When the output device goes away the buffer is lost: it stops (seen at
//   the next Lock or Play), and Lock and Play give kSoundBufferLost until
//   Restore has opened the device again. A sound server that stops
//   answering (it no longer asks for the sound of a playing buffer) has
//   gone away too. The cursors never go back when the device goes: the play
//   cursor stays where it was last known to be.
//   A restored buffer is silent and stopped at its old position; the caller
//   refills and plays it.
// - No call waits on a sound server without a bound: opening a device or a
//   buffer gives up within a few seconds, and Restore waits on none at all.
//   A Restore that finds the server still connecting gives
//   kSoundBufferLost and goes on from there at the next Restore.
// - The real-time side allocates nothing and takes no lock that a caller can
//   hold for long; SignalEvent is the only thing it calls of the kernel layer.
// - Objects are reference counted like COM objects: Release frees the last
//   reference. A buffer keeps its device alive; the notify interface is a
//   view of its buffer and shares its count.
#include <cstddef>
#include <cstdint>

#include "platform/event.h"
#include "platform/time_source.h"

namespace platform {

// A buffer's sample format, laid out as WAVEFORMATEX so a caller holding one
// can fill this field by field and a Windows build can pass it on as it is.
#pragma pack(push, 1)
struct SoundPcmFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(SoundPcmFormat) == 18 && offsetof(SoundPcmFormat, nChannels) == 2 &&
              offsetof(SoundPcmFormat, nSamplesPerSec) == 4 && offsetof(SoundPcmFormat, nAvgBytesPerSec) == 8 &&
              offsetof(SoundPcmFormat, nBlockAlign) == 12 && offsetof(SoundPcmFormat, wBitsPerSample) == 14 &&
              offsetof(SoundPcmFormat, cbSize) == 16);

constexpr uint16_t kSoundFormatPcm = 1;  // WAVE_FORMAT_PCM

constexpr int32_t kSoundOk = 0;
constexpr int32_t kSoundGeneric = static_cast<int32_t>(0x80004005u);       // E_FAIL
constexpr int32_t kSoundOutOfMemory = static_cast<int32_t>(0x8007000Eu);   // E_OUTOFMEMORY
constexpr int32_t kSoundInvalidParam = static_cast<int32_t>(0x80070057u);  // E_INVALIDARG
constexpr int32_t kSoundNoDriver = static_cast<int32_t>(0x88780078u);      // DSERR_NODRIVER
constexpr int32_t kSoundBufferLost = static_cast<int32_t>(0x88780096u);    // DSERR_BUFFERLOST

constexpr uint32_t kSoundCooperativePriority = 2;  // DSSCL_PRIORITY
constexpr uint32_t kSoundPlayLooping = 1;          // DSBPLAY_LOOPING
constexpr int32_t kSoundVolumeMin = -10000;
constexpr int32_t kSoundVolumeMax = 0;

// The buffer description (DSBUFFERDESC's fields); dwSize must be
// kSoundBufferDescSize, the record's size where it comes from.
constexpr uint32_t kSoundBufferDescSize = 36;
struct SoundBufferDesc {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwBufferBytes;
    uint32_t dwReserved;
    const SoundPcmFormat* lpwfxFormat;
};

constexpr uint32_t kSoundCapsCtrlVolume = 0x80;
constexpr uint32_t kSoundCapsCtrlPositionNotify = 0x100;
constexpr uint32_t kSoundCapsGlobalFocus = 0x8000;
constexpr uint32_t kSoundCapsGetCurrentPosition2 = 0x10000;

struct SoundNotifyPosition {
    uint32_t dwOffset;
    EventHandle hEventNotify;
};

class SoundNotify {
public:
    virtual int32_t SetNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) = 0;
    virtual uint32_t Release() = 0;

protected:
    ~SoundNotify() = default;
};

class SoundBuffer {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The notify view of this buffer (QueryInterface for IDirectSoundNotify).
    virtual int32_t QueryNotify(SoundNotify** notify) = 0;
    virtual int32_t SetCurrentPosition(uint32_t position) = 0;
    // Either pointer may be null.
    virtual int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                         uint32_t* length2, uint32_t flags) = 0;
    virtual int32_t Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) = 0;
    virtual int32_t Restore() = 0;
    virtual int32_t SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume(int32_t* volume) = 0;

protected:
    ~SoundBuffer() = default;
};

class SoundDevice {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // Accepted and without effect: there is no other application to share with.
    virtual int32_t SetCooperativeLevel(void* window, uint32_t level) = 0;
    virtual int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) = 0;

protected:
    ~SoundDevice() = default;
};

// DirectSoundCreate for the default device. A silent output it opens runs
// on time, which must outlive it.
int32_t SoundCreate(SoundDevice** device, TimeSource& time = MonotonicTime());
// Makes ahead what the next SoundCreate of the default device would
// otherwise wait for (the Windows sound stack's start), so a caller can take
// that wait before it needs the device; at most one is kept waiting, and
// SoundCreate takes it. SoundCreate works without it.
void PrepareSound();
// The silent output alone: always opens (short of memory).
int32_t SilentSoundCreate(SoundDevice** device, TimeSource& time = MonotonicTime());

}  // namespace platform
