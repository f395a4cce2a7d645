#pragma once
// The presenter: the render thread. One picture per step, shown at its
// moment on the schedule, with the size report, the end test and the host's
// target size on the way.
#include <atomic>
#include <cstdint>

#include "api/media_graph_callback.h"
#include "base/owned_thread.h"
#include "engine/conversion_cost.h"
#include "engine/engine_shared.h"
#include "engine/frame_pacing.h"
#include "engine/sound_feed.h"

struct AVFrame;

class Presenter {
public:
    Presenter(EngineShared& shared, SoundFeed& sound, EngineThreadExit& exit)
        : m_shared(shared), m_sound(sound), m_exit(exit) {}
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Starts the thread unless it runs; it ends once shared.quit is set.
    void Start();
    // Waits for the thread to end and lets go of it.
    void Join();
    bool OnThread() const;
    // Pictures of this media that shows video (not a still, nor a stream
    // too short to count).
    bool HasVideo() const;
    // A close: the next media's size is reported again. Under the picture
    // lock.
    void ForgetSize() { m_lastWidth = 0; }

private:
    // A picture for the host, waiting for its moment.
    struct PendingPicture {
        // A picture to present, converted or queued; else wait for a signal
        // until retryAt.
        bool converted = false;
        // The next queued picture, converted only once its plan shows it.
        bool queued = false;
        bool repeat = false;  // shown at once, then the slow cadence
        uint64_t convertUs = 0;  // what its conversion took
        AVFrame* frame = nullptr;
        double time = 0.0;  // media time
        uint32_t generation = 0;
        uint64_t retryAt = kNoDeadline;
        bool awaitsSound = false;  // the sound's pulls end that wait
    };
    // What ends a wait before its deadline: only a change of state or
    // media, or any signal (a picture came, sound was pulled).
    enum class WakeOn { Change, Signal };

    static uint32_t Static_Thread(void* presenter);
    void Run();
    void Step(IMediaGraphCallback* callback);
    PendingPicture ConvertNext(uint32_t generation);
    void PlanNext(PendingPicture& pending);
    void AwaitNextPicture(PendingPicture& pending);
    uint64_t AwaitPictureMoment(PendingPicture& pending);
    bool TakeQueued(PendingPicture& pending, bool show);
    bool WaitFor(uint64_t deadline, uint32_t generation, WakeOn wakeOn = WakeOn::Change);
    bool WaitForSound(uint64_t deadline, uint32_t generation);
    bool Present(IMediaGraphCallback* callback, const PendingPicture& pending);
    void ReportSizes(IMediaGraphCallback* callback);
    bool AtEnd();
    double PresentedEnd();
    bool Running() const { return !m_shared.quit; }
    uint64_t Now() const { return m_shared.time.NowMicros(); }

    EngineShared& m_shared;
    SoundFeed& m_sound;
    EngineThreadExit& m_exit;
    OwnedThread m_thread;
    std::atomic<uint32_t> m_threadId{0};
    // The thread's own.
    PictureSchedule m_schedule;
    uint32_t m_scheduleGeneration = 0;
    ConversionCost m_conversion;
    // The width last reported; under the picture lock.
    int m_lastWidth = 0;
    // Pictures left out as too late; the thread's exit trace tells it.
    uint64_t m_droppedPictures = 0;
};
