#include "engine/frame_pacing.h"

#include "engine/engine_limits.h"

namespace {

// Thresholds are the single-precision constants, compared in double.
constexpr double kLagSmall = kTenth;
constexpr double kLeadSmall = static_cast<double>(-0.2f);
constexpr double kHalfSecond = 0.5;
constexpr double kIdleFactor = 10.0;
constexpr double kStartupStep = 10000.0;   // the first pictures after a flush
constexpr double kLongestWait = 1000000.0;
constexpr double kCappedWait = 900000.0;
constexpr int kStartupFrames = 2;

// diff > 0: the picture lags behind the sound, so wait less; diff < 0: it is
// ahead, so wait more.
double CorrectForClocks(double d, double diff) {
    if (diff > kLagSmall) return d - d / (diff < kHalfSecond ? 2.0 : 1.0);
    if (diff < kLeadSmall) return d + d / (diff > -kHalfSecond ? 4.0 : 2.0);
    return d;
}

}  // namespace

void PaceFrame(const FramePacing& in, uint64_t* lastTick, EngineClock& clock) {
    const int64_t elapsed = in.reuse ? 0 : static_cast<int64_t>(clock.NowMicros() - *lastTick);
    double d = in.frameInterval - static_cast<double>(elapsed);
    if (in.state == Playing && in.hasVideo && in.audioClock != 0.0)
        d = CorrectForClocks(d, in.audioClock - in.videoClock);
    else if (in.state == Paused || in.state == Stopped)
        d *= kIdleFactor;
    if (in.framesSinceFlush <= kStartupFrames) d = kStartupStep;
    if (d > 0) clock.SleepMicros(static_cast<int64_t>(d < kLongestWait ? d : kCappedWait));
    *lastTick = clock.NowMicros();
}
