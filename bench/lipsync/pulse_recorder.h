#pragma once
// Records a PulseAudio source (a null sink's monitor) and puts every recorded
// sample at the monotonic time it was played into the sink: each read is
// stamped with the clock and the stream's latency (the sound captured but
// not yet read), and the median over the reads after the first quarter
// fixes the time of sample 0.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

    // After Stop: the recording, the monotonic time of its first sample and
    // the spread (5th to 95th percentile, seconds) of the per-read estimates of it.
    const std::vector<int16_t>& samples() const { return m_samples; }
    double firstSampleTime() const { return m_firstTime; }
    double estimateSpread() const { return m_spread; }

private:
    void Run(pa_simple* stream);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<int16_t> m_samples;
    std::vector<double> m_estimates;
    double m_firstTime = 0.0;
    double m_spread = 0.0;
};

// Monotonic seconds (the clock of steady_clock, CLOCK_MONOTONIC).
double Now();

}  // namespace lipsync
