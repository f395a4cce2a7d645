#pragma once
// Records a PulseAudio source (a null sink's monitor) and puts every recorded
// sample at the monotonic time it was played into the sink: each read is
// stamped with the clock and the stream's latency (the sound captured but
// not yet read), and a line fitted through those stamps after the first
// quarter gives each sample its time. The sink keeps a clock of its own,
// which may run at its own rate against the monotonic one (a null sink here
// ran 0.25-0.3 ms a second fast), so the line's slope is the sink's.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "line_fit.h"

typedef struct pa_simple pa_simple;

namespace lipsync {

class PulseRecorder {
public:
    static constexpr int kRate = 48000;

    PulseRecorder() = default;
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder&) = delete;
    PulseRecorder& operator=(const PulseRecorder&) = delete;

    // Connects to source (mono, kRate) and records until Stop; false when
    // the stream did not open.
    bool Start(const std::string& source);
    void Stop();

    // After Stop: the recording, the monotonic time of each sample by its
    // index, and the spread (5th to 95th percentile, seconds) of the
    // per-read stamps about that line.
    const std::vector<int16_t>& samples() const { return m_samples; }
    const Line& sampleClock() const { return m_clock; }
    double estimateSpread() const { return m_spread; }

private:
    void Run(pa_simple* stream);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<int16_t> m_samples;
    // Per read: the samples recorded after it and the monotonic time of the
    // next one.
    std::vector<double> m_recorded;
    std::vector<double> m_stamps;
    Line m_clock;
    double m_spread = 0.0;
};

// Monotonic seconds (the clock of steady_clock, CLOCK_MONOTONIC).
double Now();

}  // namespace lipsync
