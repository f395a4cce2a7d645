#include "decode/audio_timeline.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {
// Frame times within this of where the sound before ended are the same
// moment, rounded to the container's clock.
constexpr double kToleranceSeconds = 0.01;
// A step back this long is the clock starting again, whatever the rate;
// shorter ones are sound that overlaps where two recordings were joined.
constexpr double kRestartSeconds = 0.5;
}  // namespace

void AudioTimeline::Start(AVRational timeBase, int rate) {
    m_timeBase = timeBase;
    m_openedRate = rate;
    Restart();
}

void AudioTimeline::Restart() {
    m_offset = 0;
    m_lastRate = 0;
    m_next = AV_NOPTS_VALUE;
}

int64_t AudioTimeline::Place(int64_t pts, int rate, int samples) {
    const bool timed = m_timeBase.num > 0 && m_timeBase.den > 0;
    int64_t time = pts == AV_NOPTS_VALUE || !timed ? m_next : pts + m_offset;
    if (pts != AV_NOPTS_VALUE && timed && m_next != AV_NOPTS_VALUE) {
        const double step = static_cast<double>(time - m_next) * av_q2d(m_timeBase);
        // A clock made for another rate runs too fast or too slow from frame
        // to frame, so at a rate other than the stream's, or at a change of
        // rate, the samples tell the time.
        const bool otherRate = rate != m_openedRate || (m_lastRate != 0 && rate != m_lastRate);
        if (step < -kRestartSeconds || (otherRate && (step < -kToleranceSeconds || step > kToleranceSeconds))) {
            m_offset = m_next - pts;
            time = m_next;
        }
    }
    m_lastRate = rate;
    m_next = time != AV_NOPTS_VALUE && rate > 0 ? time + av_rescale_q(samples, AVRational{1, rate}, m_timeBase)
                                                : AV_NOPTS_VALUE;
    return time;
}
