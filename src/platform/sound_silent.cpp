// The silent output: plays nothing, but takes the buffer's bytes at the rate
// of its format by the silent sound clock (the monotonic clock unless a test
// set one), like a null audio driver. A host without a sound device so still
// plays in real time, keeps a clock and reaches the end. On a clock that
// waits for the writer it takes the sound as fast as it is written.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sound_clock.h"
#include "platform/sound_loop_buffer.h"

namespace platform {

namespace {

constexpr uint64_t kStepMicros = 2000;  // how often the write cursor moves
// On a clock that waits for the writer, as often as a sound card's period:
// each step there may cost a switch between threads.
constexpr uint64_t kWriterStepMicros = 10000;
// A writer that never answers would stop a clock that waits for it for good.
constexpr auto kLongestWriterWait = std::chrono::seconds(1);

class SilentSoundDevice final : public SoundDeviceBase {
public:
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;
};

class SilentSoundBuffer final : public LoopBuffer {
public:
    SilentSoundBuffer(SilentSoundDevice* device, const SoundPcmFormat& format, uint32_t size)
        : LoopBuffer(device, format, size), m_clock(SilentSoundClock()), m_waitsForWriter(m_clock.WaitsForWriter()),
          m_step(m_waitsForWriter ? kWriterStepMicros : kStepMicros) {}

private:
    bool OpenOutput() override {
        m_quit = false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void CloseOutput() override {
        m_quit = true;
        m_clock.Wake();
        WakeWriterWait();
        m_thread.join();
    }

    bool OutputGone() override { return false; }

    void WaitOutTake() override { std::lock_guard<std::mutex> hold(m_taking); }

    // The write cursor moves in steps; the play cursor runs on between them.
    int64_t PlayLagBytes() override {
        const uint64_t since = m_clock.NowMicros() - m_lastStep.load();
        return -static_cast<int64_t>(std::min(since, m_step) * m_format.nAvgBytesPerSec / 1000000);
    }

    // Playing starts a run: the bytes due are counted from its start, so the
    // steps' own timing errors do not add up.
    void OnPlay() override {
        std::lock_guard<std::mutex> hold(m_taking);
        m_runStart = m_clock.NowMicros();
        m_runTaken = 0;
        m_lastStep = m_runStart;
        m_running = true;
    }

    void OnStop() override {
        {
            std::lock_guard<std::mutex> hold(m_taking);
            m_running = false;
        }
        WakeWriterWait();
    }

    void OnUnlock() override { WakeWriterWait(); }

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

    void Run() {
        uint64_t deadline = m_clock.NowMicros();
        while (!m_quit) {
            m_clock.WaitUntil(deadline, m_quit);
            if (m_quit) break;
            uint64_t now = 0;
            const uint32_t unlocksBefore = Unlocks();
            bool signalled = false;
            bool behind = false;  // bytes due are left for the next step
            {
                std::lock_guard<std::mutex> hold(m_taking);
                // Read under the lock that OnPlay holds: a time read before a
                // Play that lands meanwhile would come before its run's start,
                // and the bytes due, wrapped, would stop the output for good.
                now = m_clock.NowMicros();
                if (m_running && playing()) {
                    const uint64_t due = (now - m_runStart) * m_format.nAvgBytesPerSec / 1000000;
                    const uint64_t aligned = due - due % m_format.nBlockAlign;
                    if (aligned > m_runTaken) {
                        uint64_t bytes = std::min<uint64_t>(aligned - m_runTaken, m_size);
                        // Waiting for the writer, one notification at a time;
                        // the rest is taken in the next steps.
                        if (m_waitsForWriter) bytes = std::min<uint64_t>(bytes, BytesThroughNextNotification());
                        signalled = Take(nullptr, static_cast<uint32_t>(bytes)) > 0;
                        m_runTaken = m_waitsForWriter ? m_runTaken + bytes : aligned;
                        behind = m_runTaken < aligned;
                    }
                    m_lastStep = now;
                }
            }
            if (signalled && m_waitsForWriter) AwaitWriter(unlocksBefore);
            deadline = behind ? now : std::max(deadline + m_step, now);
        }
    }

    SoundClock& m_clock;
    const bool m_waitsForWriter;
    const uint64_t m_step;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_taking;
    bool m_running = false;  // a run started and not stopped
    uint64_t m_runStart = 0;
    uint64_t m_runTaken = 0;
    std::atomic<uint64_t> m_lastStep{0};
    std::mutex m_answerMutex;
    std::condition_variable m_answered;
};

int32_t SilentSoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    return CreateLoopBuffer<SilentSoundBuffer>(this, desc, buffer);
}

}  // namespace

int32_t SilentSoundCreate(SoundDevice** device) {
    if (!device) return kSoundInvalidParam;
    *device = new (std::nothrow) SilentSoundDevice;
    return *device ? kSoundOk : kSoundOutOfMemory;
}

}  // namespace platform
