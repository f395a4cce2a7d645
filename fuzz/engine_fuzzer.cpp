// An engine that opens an in-memory input through a source that misbehaves
// as the input's last bytes say (support/faulted_input.h: reads that fail,
// stop short or block, seeks that fail, a wrong size), plays for a bounded
// number of render steps, seeks, plays a few more and is released. A medium
// with one zero byte appended plays through a well-behaved source.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine_clock.h"
#include "support/fault_source.h"
#include "support/faulted_input.h"
#include "support/memory_source.h"
#include "torvane_media_graph.h"

namespace {

constexpr int kStepsBeforeSeek = 4;
constexpr int kStepsAfterSeek = 4;
constexpr auto kOpenBound = std::chrono::seconds(20);
constexpr auto kStepsBound = std::chrono::seconds(5);

// Engine time runs this many times faster than the wall clock: every wait of
// the engine's threads (the graph thread's idle turns, the pacing of the
// pictures) is that much shorter, and the tick moves that much faster, so the
// engine behaves as in real time, only sooner.
constexpr int64_t kSpeedUp = 50;

class FastClock final : public EngineClock {
public:
    uint64_t NowMicros() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() * kSpeedUp);
    }
    void SleepMicros(int64_t us) override {
        if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us / kSpeedUp));
    }
};

class StepCounter : public IMediaGraphCallback {
public:
    int OnOpened(IMediaSource*, int result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_opened = true;
        m_result = result;
        m_changed.notify_all();
        return 0;
    }
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double) override {
        // The picture must be as large as its header says.
        if (header && pixels && size > 0) {
            volatile uint8_t last = pixels[size - 1];
            (void)last;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_steps;
        m_changed.notify_all();
        return 0;
    }
    // An open that never reports is a hang; libFuzzer's own timeout would
    // also catch it, but later and without saying what hung.
    int WaitOpened() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, kOpenBound, [this] { return m_opened; })) std::abort();
        return m_result;
    }
    void WaitSteps(int more) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int target = m_steps + more;
        m_changed.wait_for(lock, kStepsBound, [&] { return m_steps >= target; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_opened = false;
    int m_result = 0;
    int m_steps = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FastClock clock;
    static const bool fast = (UseEngineClock(&clock), true);
    (void)fast;
    FaultedInput input = SplitFaultedInput(data, size);
    MemorySource memory(std::move(input.media));
    FaultSource source(memory, input.faults);
    StepCounter callback;
    IMediaGraph* graph = CreateMediaGraph();
    if (!graph) return 0;
    graph->Init(&callback);
    if (graph->OpenSource(&source, &callback) >= 1) {
        const int result = callback.WaitOpened();
        if (result == 0 || result < -4) std::abort();  // not a documented result
        if (result >= 1) {
            callback.WaitSteps(kStepsBeforeSeek);
            graph->Seek(1.0);
            callback.WaitSteps(kStepsAfterSeek);
        }
    }
    graph->Release();
    // Every source the engine was given goes back to its owner, once, and
    // is not used after that.
    if (source.releases() != 1 || source.usesAfterRelease() != 0 || !memory.Released()) std::abort();
    return 0;
}
