// The silent output: plays nothing, but takes the buffer's bytes at the rate
// of its format by the time source it was made with, like a null audio
// driver. A host without a sound device so still
// plays in real time, keeps a clock and reaches the end. On a clock that
// moves with the work it takes the sound as fast as it is written.
//
// The cursor is worked out from the clock whenever it is looked at; the one
// thread only sleeps until the next notification is due and signals it, so
// the output costs a wakeup per notification and none while stopped.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sound_loop_buffer.h"
#include "platform/time_source.h"

namespace platform {

namespace {

// A writer that never answers would stop a clock that waits for it for good.
constexpr auto kLongestWriterWait = std::chrono::seconds(1);
constexpr uint64_t kMicrosPerSecond = 1000000;

// Split at whole seconds, so that no product overflows however long a run.
uint64_t BytesIn(uint64_t micros, uint32_t rate) {
    return micros / kMicrosPerSecond * rate + micros % kMicrosPerSecond * rate / kMicrosPerSecond;
}

// The first moment at which BytesIn reaches bytes.
uint64_t MicrosFor(uint64_t bytes, uint32_t rate) {
    return bytes / rate * kMicrosPerSecond + (bytes % rate * kMicrosPerSecond + rate - 1) / rate;
}

class SilentSoundDevice final : public SoundDeviceBase {
public:
    explicit SilentSoundDevice(TimeSource& time) : m_time(time) {}
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;
    TimeSource& Time() const { return m_time; }

private:
    TimeSource& m_time;
};

class SilentSoundBuffer final : public LoopBuffer {
public:
    SilentSoundBuffer(SilentSoundDevice* device, const SoundPcmFormat& format, uint32_t size)
        : LoopBuffer(device, format, size), m_clock(device->Time()), m_waitsForWriter(m_clock.MovesWithWork()) {}
    ~SilentSoundBuffer() override { DestroyEvent(m_wake); }

    // Under the lock, so the move cannot land inside a Take, which would put
    // the cursor back.
    int32_t SetCurrentPosition(uint32_t position) override {
        int32_t set = kSoundOk;
        {
            std::lock_guard<std::mutex> hold(m_taking);
            TakeDue(false);
            set = LoopBuffer::SetCurrentPosition(position);
        }
        WakeThread();
        return set;
    }

private:
    bool OpenOutput() override {
        if (!m_wake) m_wake = CreateAutoResetEvent();
        if (!m_wake) return false;
        m_quit = false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void CloseOutput() override {
        m_quit = true;
        WakeThread();
        WakeWriterWait();
        m_thread.join();
    }

    bool OutputGone() override { return false; }

    void WaitOutTake() override { std::lock_guard<std::mutex> hold(m_taking); }

    // Nothing is held between taking and hearing.
    int64_t PlayLagBytes() override { return 0; }

    void CatchUp() override {
        std::lock_guard<std::mutex> hold(m_taking);
        TakeDue(false);
    }

    // Playing starts a run: the bytes due are counted from its start.
    void OnPlay() override {
        {
            std::lock_guard<std::mutex> hold(m_taking);
            m_runStart = m_clock.NowMicros();
            m_runTaken = 0;
            m_running = true;
        }
        WakeThread();
    }

    void OnStop() override {
        {
            std::lock_guard<std::mutex> hold(m_taking);
            m_running = false;
        }
        WakeThread();
        WakeWriterWait();
    }

    void OnUnlock() override { WakeWriterWait(); }

    // The thread works its next moment out again.
    void WakeThread() {
        if (m_wake) m_clock.Signal(m_wake);
    }

    void WakeWriterWait() {
        std::lock_guard<std::mutex> hold(m_answerMutex);
        m_answered.notify_all();
    }

    // Until the writer has unlocked since unlocksBefore, the output stops or
    // closes.
    void AwaitWriter(uint32_t unlocksBefore) {
        std::unique_lock<std::mutex> hold(m_answerMutex);
        m_answered.wait_for(hold, kLongestWriterWait,
                            [&] { return m_quit || !playing() || Unlocks() != unlocksBefore; });
    }

    // Under m_taking: takes the bytes due by now. On a clock that waits for
    // the writer the cursor passes one notification at a time, and only the
    // thread passes it (it then waits for the answer); a reader moves it up
    // to the block before. Returns how many notifications that signalled.
    uint32_t TakeDue(bool passNext) {
        if (!m_running || !playing()) return 0;
        // Read under the lock that OnPlay holds: a time read before a Play
        // that lands meanwhile would come before its run's start.
        const uint64_t due = BytesIn(m_clock.NowMicros() - m_runStart, m_format.nAvgBytesPerSec);
        const uint64_t aligned = due - due % m_format.nBlockAlign;
        if (aligned <= m_runTaken) return 0;
        uint64_t bytes = aligned - m_runTaken;
        const uint32_t ahead = m_waitsForWriter ? BytesToNextSignal() : 0;
        if (ahead > 0) bytes = std::min<uint64_t>(bytes, passNext ? ahead : ahead - m_format.nBlockAlign);
        m_runTaken += bytes;
        // Laps behind (a clock that jumped, a process held up): each
        // notification is signalled once, the cursor lands where it is due.
        if (bytes > m_size) bytes = m_size + bytes % m_size;
        const uint32_t signalled = Take(nullptr, static_cast<uint32_t>(bytes));
        // The writer may wait for the notifications on the same time.
        if (signalled > 0) m_clock.EventSignalled();
        return signalled;
    }

    // Under m_taking: when the cursor will pass the next notification or end
    // a play without looping.
    uint64_t NextMoment() const {
        const uint32_t ahead = m_running && playing() ? BytesToNextSignal() : 0;
        if (ahead == 0) return kNoDeadline;
        return m_runStart + MicrosFor(m_runTaken + ahead, m_format.nAvgBytesPerSec);
    }

    void Run() {
        m_clock.ThreadBegins();
        for (;;) {
            // A change after the state is read below signals the event
            // again, so the wait returns at once.
            if (m_quit) return;
            const uint32_t unlocksBefore = Unlocks();
            uint32_t signalled = 0;
            uint64_t next = kNoDeadline;
            {
                std::lock_guard<std::mutex> hold(m_taking);
                signalled = TakeDue(true);
                next = NextMoment();
            }
            if (signalled > 0 && m_waitsForWriter) {
                AwaitWriter(unlocksBefore);
                continue;
            }
            m_clock.WaitEvent(m_wake, next);
        }
    }

    TimeSource& m_clock;
    const bool m_waitsForWriter;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    EventHandle m_wake = nullptr;
    std::mutex m_taking;
    bool m_running = false;  // a run started and not stopped
    uint64_t m_runStart = 0;
    uint64_t m_runTaken = 0;
    std::mutex m_answerMutex;
    std::condition_variable m_answered;
};

int32_t SilentSoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    return CreateLoopBuffer<SilentSoundBuffer>(this, desc, buffer);
}

}  // namespace

int32_t SilentSoundCreate(SoundDevice** device, TimeSource& time) {
    if (!device) return kSoundInvalidParam;
    *device = new (std::nothrow) SilentSoundDevice(time);
    return *device ? kSoundOk : kSoundOutOfMemory;
}

}  // namespace platform
