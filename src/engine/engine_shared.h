#pragma once
// What the engine's parts share: the time they keep, where playback stands,
// the open media's decoders, the host's callback, and the signals each
// thread waits on, which the others give.
//
// Locks, always taken in this order and never the other way round:
//   pictureLock -> the command queue's -> the sound feed's -> the sound
//   output's and the decoders' own -> the playback state's.
// pictureLock keeps what the host holds of a picture (the header and the
// pixels in OnVideoFrame, and the sizes of OnVideoSize and GetTargetSize)
// whole against the read loop's rebuild of the video decoder at an open or
// a close; host operations never take it.
#include <atomic>

#include "api/media_graph_callback.h"
#include "base/critical_lock.h"
#include "base/owned_thread.h"
#include "decode/audio_decoder.h"
#include "decode/video_decoder.h"
#include "engine/playback_state.h"
#include "engine/wake_signal.h"
#include "platform/time_source.h"

struct EngineShared {
    explicit EngineShared(platform::TimeSource& source) : time(source), readWake(source), presentWake(source) {}

    platform::TimeSource& time;
    PlaybackState playback;
    VideoDecoder video;
    AudioDecoder audio;
    CriticalLock pictureLock;
    std::atomic<IMediaGraphCallback*> callback{nullptr};
    // Set by Release and RequestQuit: every thread ends at its next turn.
    std::atomic<bool> quit{false};
    // Set while the read loop opens media: the presenter idles, so the host
    // sees nothing of media half open.
    std::atomic<bool> opening{false};
    // The read loop's: a command posted, room made in a decoder's queue (a
    // picture taken, PCM pulled), the end of the threads.
    WakeSignal readWake;
    // The presenter's: a callback set, a command carried out, the first
    // picture of an empty queue or a codec's end, the end of the threads;
    // and, while it awaits the sound, each pull of PCM.
    WakeSignal presentWake;
};

// Told by each engine thread as the last thing it does; the engine may be
// gone when this returns (Release called on that thread).
class EngineThreadExit {
public:
    virtual void ThreadEnded(OwnedThread& thread) = 0;

protected:
    ~EngineThreadExit() = default;
};

// Waits the usual time for an engine thread to end; one still running then
// is waited for until it ends, since what it uses is about to be freed.
void JoinEngineThread(OwnedThread& thread);
