#include "pulse_recorder.h"

#include <pulse/simple.h>

#include <algorithm>
#include <chrono>

namespace lipsync {

namespace {

constexpr int kReadFrames = PulseRecorder::kRate / 200;  // 5 ms per read

}  // namespace

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PulseRecorder::~PulseRecorder() { Stop(); }

bool PulseRecorder::Start(const std::string& source) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    // Small fragments: each read then carries a fresh latency figure.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = kReadFrames * 2;
    pa_simple* stream = pa_simple_new(nullptr, "mg-lipsync-recorder", PA_STREAM_RECORD, source.c_str(), "monitor",
                                      &spec, nullptr, &attr, nullptr);
    if (!stream) return false;
    m_samples.reserve(static_cast<size_t>(kRate) * 120);
    m_thread = std::thread([this, stream] { Run(stream); });
    return true;
}

void PulseRecorder::Run(pa_simple* stream) {
    int16_t block[kReadFrames];
    while (!m_stop) {
        if (pa_simple_read(stream, block, sizeof block, nullptr) < 0) break;
        const double now = Now();
        const pa_usec_t latency = pa_simple_get_latency(stream, nullptr);
        m_samples.insert(m_samples.end(), block, block + kReadFrames);
        // The sample being captured now is `latency` past the last one read.
        m_recorded.push_back(static_cast<double>(m_samples.size()));
        m_stamps.push_back(now - latency / 1e6);
    }
    pa_simple_free(stream);
}

void PulseRecorder::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_thread.join();
    if (m_stamps.empty()) return;
    // The first reads drain a backlog whose latency figures lag; the rest
    // agree to a fraction of a millisecond about the line.
    const size_t from = m_stamps.size() / 4;
    const std::vector<double> xs(m_recorded.begin() + from, m_recorded.end());
    const std::vector<double> ys(m_stamps.begin() + from, m_stamps.end());
    m_clock = FitLine(xs, ys);
    std::vector<double> residuals;
    for (size_t i = 0; i < xs.size(); ++i) residuals.push_back(ys[i] - m_clock.At(xs[i]));
    std::sort(residuals.begin(), residuals.end());
    m_spread = residuals[residuals.size() * 95 / 100] - residuals[residuals.size() * 5 / 100];
}

}  // namespace lipsync
