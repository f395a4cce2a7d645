// An engine that opens an in-memory input through a source that misbehaves
// as the input's last bytes say (support/faulted_input.h: reads that fail,
// stop short or block, seeks that fail, a wrong size), plays it to its end,
// seeks to 1 s, plays to the end again and is released. A medium with one
// zero byte appended plays through a well-behaved source.
//
// The engine, its silent sound output and the source's blocked reads run on
// support/virtual_clock.h's clock, handed to the engine: pictures and sound are paced as in real
// time, but the time moves as fast as the work allows, so nothing waits on
// the wall clock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <sched.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/fault_source.h"
#include "support/faulted_input.h"
#include "support/memory_source.h"
#include "engine/media_graph.h"
#include "support/virtual_clock.h"

namespace {

// Wall-clock bounds: an open that never reports is a hang (libFuzzer's own
// timeout would catch it later, without saying what hung); a play that
// lasts longer is left before its end.
constexpr auto kOpenBound = std::chrono::seconds(20);
constexpr auto kPlayBound = std::chrono::milliseconds(3000);
// Engine time. A play has ended once the engine has stood stopped this long
// (the play that an open starts may come just after it reports); a medium
// that plays longer is left before its end. While it plays, its state is
// looked at this often: each look is a switch to this thread and back, and
// at every 20 ms they were a fifth of all switches.
constexpr uint64_t kStoppedForUs = 250000;
constexpr uint64_t kLongestPlayUs = 10000000;
constexpr uint64_t kStateLookUs = 100000;

// The engine's threads hand the virtual time to one another at every wait.
// Spread over cores, each hand-off is a wake-up on another core, and each
// mapping the decoders free is a TLB shootdown on every core the process
// ran on: that costs more than the work (1.6 times the CPU time of a
// process kept to one core). Processes started one after another land on
// different cores.
void KeepToOneCore() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int pick = getpid() % CPU_COUNT(&allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || pick-- > 0) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

VirtualClock& Clock() {
    // Never destroyed: libFuzzer may end the process from any thread.
    static VirtualClock* clock = [] {
        setenv("MG_SOUND", "silent", 1);
        KeepToOneCore();
        return new VirtualClock;
    }();
    return *clock;
}

class OpenWatcher : public IMediaGraphCallback {
public:
    int OnOpened(IMediaSource*, int result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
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
        return 0;
    }
    int WaitOpened() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, kOpenBound, [this] { return m_result.has_value(); })) std::abort();
        return *m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<int> m_result;
};

// Ends, too, as soon as every engine thread waits without a deadline: then
// nothing moves any more.
void PlayToTheEnd(IMediaGraph* graph, VirtualClock& clock) {
    const auto wallEnd = std::chrono::steady_clock::now() + kPlayBound;
    const uint64_t start = clock.NowMicros();
    std::optional<uint64_t> stoppedSince;
    for (;;) {
        const uint64_t now = clock.NowMicros();
        const auto wallLeft = std::chrono::duration_cast<std::chrono::milliseconds>(wallEnd - std::chrono::steady_clock::now());
        if (now - start >= kLongestPlayUs || wallLeft.count() <= 0) return;
        if (graph->GetState() != Stopped)
            stoppedSince.reset();
        else if (!stoppedSince)
            stoppedSince = now;
        else if (now - *stoppedSince >= kStoppedForUs)
            return;
        const uint64_t next = stoppedSince ? *stoppedSince + kStoppedForUs : now + kStateLookUs;
        if (clock.WaitUntilOrStill(next, wallLeft)) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualClock& clock = Clock();
    FaultedInput input = SplitFaultedInput(data, size);
    MemorySource memory(std::move(input.media));
    FaultSource source(memory, input.faults, [&clock](int ms) { clock.WaitUntil(clock.NowMicros() + ms * 1000ull); });
    OpenWatcher callback;
    IMediaGraph* graph = new (std::nothrow) MediaGraph(clock);
    if (!graph) return 0;
    graph->Init(&callback);
    if (graph->OpenSource(&source, &callback) >= 1) {
        const int result = callback.WaitOpened();
        if (result == 0 || result < -4) std::abort();  // not a documented result
        if (result >= 1) {
            PlayToTheEnd(graph, clock);
            graph->Seek(1.0);
            PlayToTheEnd(graph, clock);
        }
    }
    graph->Release();
    // Every source the engine was given goes back to its owner, once, and
    // is not used after that.
    if (source.releases() != 1 || source.usesAfterRelease() != 0 || !memory.Released()) std::abort();
    return 0;
}
