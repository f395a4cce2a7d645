#include "matrix/matrix_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/engine_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kOpenBound{20000};
// Past the real length: enough for a slow sanitizer build, not a hang.
constexpr double kEndSlackSeconds = 10.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Level(uint8_t value) { return std::clamp(static_cast<int>(std::lround((value - 40) / 24.0)), 0, 7); }

// Polls the state until it has been Playing and is Stopped again, or the
// bound passes; the moments it was first seen Playing and then Stopped.
bool WaitForEnd(IMediaGraph* graph, double bound, Clock::time_point* playing, Clock::time_point* stopped) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound));
    bool played = false;
    while (Clock::now() < deadline) {
        const GraphState state = graph->GetState();
        if (state == Playing && !played) {
            played = true;
            *playing = Clock::now();
        }
        if (played && state == Stopped) {
            *stopped = Clock::now();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

struct Picture {
    Clock::time_point time;
    int frame;
};

// The place that stood when a seek was asked for: until the seek is
// carried out its picture may be handed over again, and its position
// reported again, with the position the picture was last handed over with
// or the position at the end.
struct Stood {
    bool seeking = false;
    int frame = -1;
    double shownAt = 0, end = 0;
    bool OldPosition(double position) const {
        return seeking && (std::abs(position - shownAt) < 1e-9 || std::abs(position - end) < 1e-9);
    }
    bool Again(int frameShown, double position) const { return frameShown == frame && OldPosition(position); }
};

// The pictures with pixels that came in [from, to), one entry per run of
// the same frame, leaving out the picture that stood before, shown again
// until the first new one came.
std::vector<Picture> PicturesBetween(RecordingCallback& callback, const MatrixRow& row, Clock::time_point from,
                                     Clock::time_point to, const Stood& before) {
    std::vector<Picture> pictures;
    bool stillBefore = true;
    for (const Event& e : callback.Events(Ev::VideoFrame)) {
        if (!e.pixels || !e.header || e.time < from || e.time >= to) continue;
        const int frame = FrameNumber(row, e.centre);
        // The same frame number may come again as a new picture (grey
        // pictures count only to 8): the position tells them apart.
        stillBefore = stillBefore && before.Again(frame, e.position);
        if (stillBefore) continue;
        if (pictures.empty() || pictures.back().frame != frame) pictures.push_back({e.time, frame});
    }
    return pictures;
}

// The frame of the medium that a picture showing number is: of the frames
// with that number (the colours count modulo FrameNumbers), the one nearest
// the frame near.
std::optional<size_t> FrameIndex(const MatrixRow& row, int number, int near) {
    std::optional<size_t> best;
    for (size_t i = number; i < row.facts.frameTimes.size(); i += FrameNumbers(row))
        if (!best || std::abs(static_cast<int>(i) - near) < std::abs(static_cast<int>(*best) - near)) best = i;
    return best;
}

// Plays from the current position to the end; origin is when the command
// was given, until the first picture or position tells when playing began.
PlayPhase PlayToEnd(IMediaGraph* graph, RecordingCallback& callback, const MatrixRow& row, Clock::time_point origin,
                    double fromSeconds, const Stood& before) {
    PlayPhase phase;
    Clock::time_point playing = origin, stopped;
    phase.ended = WaitForEnd(graph, row.facts.length - fromSeconds + kEndSlackSeconds, &playing, &stopped);
    if (!phase.ended) stopped = Clock::now();
    const std::vector<Picture> pictures = PicturesBetween(callback, row, origin, stopped, before);
    double expected = row.facts.length - fromSeconds;
    // Sound only: from when the position, once playing, first moved past
    // the start, less what it had moved by then, so that the start-up is not
    // counted.
    if (!row.HasVideo())
        for (const Event& e : callback.Events(Ev::Position))
            if (e.time >= playing && e.time < stopped && e.position > fromSeconds) {
                origin = e.time - std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(e.position - fromSeconds));
                break;
            }
    if (row.HasVideo() && !pictures.empty()) {
        origin = pictures.front().time;
        const std::optional<size_t> first = FrameIndex(row, pictures.front().frame, FrameAt(row, fromSeconds));
        if (first) expected = row.facts.length - row.facts.frameTimes[*first];
    }
    phase.late = Seconds(stopped - origin) - expected;
    bool first = true;
    bool stillBefore = true;
    double last = 0;
    for (const Event& e : callback.Events(Ev::Position)) {
        if (e.time < playing || e.time >= stopped) continue;
        // The old place's position, read before the seek and reported just
        // after it was carried out.
        stillBefore = stillBefore && before.OldPosition(e.position);
        if (stillBefore) continue;
        if (first) phase.leastPosition = e.position;
        else phase.positionBack = std::max(phase.positionBack, last - e.position);
        phase.leastPosition = std::min(phase.leastPosition, e.position);
        first = false;
        last = e.position;
    }
    for (const Picture& p : pictures) phase.shown.push_back(p.frame);
    double duration = 0;
    graph->GetTimes(&phase.endPosition, &duration);
    return phase;
}

}  // namespace

int FrameNumbers(const MatrixRow& row) { return row.facts.grey ? 8 : 512; }

int FrameNumber(const MatrixRow& row, const uint8_t bgr[3]) {
    if (row.facts.grey) return Level(bgr[2]);
    return Level(bgr[2]) + 8 * Level(bgr[1]) + 64 * Level(bgr[0]);
}

int FrameAt(const MatrixRow& row, double seconds) {
    const std::vector<double>& times = row.facts.frameTimes;
    int frame = 0;
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i] <= seconds + 1e-6) frame = static_cast<int>(i);
    return frame;
}

namespace {

// Plays the row to its end and from the middle, filling in playback.
void PlayInto(const MatrixRow& row, RecordingCallback& callback, Engine& engine, Playback& playback) {
    engine->Init(&callback);
    if (engine->OpenFile(row.Path().c_str()) < 1) return;
    if (!callback.WaitForCount(Ev::Opened, 1, kOpenBound)) return;
    playback.opened = true;
    const Event opened = callback.Events(Ev::Opened).front();
    playback.openResult = opened.result;
    if (playback.openResult < 1) return;
    playback.mediaType = engine->GetMediaType();
    playback.play = PlayToEnd(engine.get(), callback, row, opened.time, 0.0, Stood{});
    const std::vector<Event> sizes = callback.Events(Ev::VideoSize);
    if (!sizes.empty()) {
        playback.videoWidth = sizes.front().width;
        playback.videoHeight = sizes.front().height;
    }
    const std::vector<Event> targets = callback.Events(Ev::TargetSize);
    if (!targets.empty()) {
        playback.targetWidth = targets.front().width;
        playback.targetHeight = targets.front().height;
    }
    if (!playback.play.ended) return;

    playback.seekTarget = static_cast<int>(row.facts.length / 2);
    Stood stood{true, -1, playback.play.endPosition, playback.play.endPosition};
    for (const Event& e : callback.Events(Ev::VideoFrame))
        if (e.pixels && e.header) stood = {true, FrameNumber(row, e.centre), e.position, playback.play.endPosition};
    const Clock::time_point seekTime = Clock::now();
    engine->Seek(playback.seekTarget);
    playback.seek = PlayToEnd(engine.get(), callback, row, seekTime, playback.seekTarget, stood);
}

}  // namespace

Playback PlayRow(const MatrixRow& row) {
    Playback playback;
    Playback::Picture first;
    {
        RecordingCallback callback;
        // Runs on the render thread, which has ended when the engine is gone.
        callback.onVideoFrame = [&first](const BITMAPINFOHEADER* header, const uint8_t* pixels) {
            if (!first.pixels.empty() || !header || !pixels || header->biWidth <= 0 || header->biHeight <= 0) return;
            first.width = header->biWidth;
            first.height = header->biHeight;
            first.pixels.assign(pixels, pixels + size_t{header->biSizeImage});
        };
        Engine engine;
        PlayInto(row, callback, engine, playback);
    }
    playback.picture = std::move(first);
    return playback;
}

std::string Describe(const MatrixRow& row, const Playback& p) {
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(3);
    line << row.name << ": open " << p.openResult << ", type " << p.mediaType;
    auto phase = [&](const char* name, const PlayPhase& phase) {
        line << "; " << name << (phase.ended ? " ended" : " never ended") << ", late " << phase.late << " s, end at "
             << phase.endPosition << " s, position back " << phase.positionBack << " s, least "
             << phase.leastPosition << " s";
        if (row.HasVideo()) {
            line << ", " << phase.shown.size() << " pictures";
            if (!phase.shown.empty()) line << " (frames " << phase.shown.front() << ".." << phase.shown.back() << ")";
        }
    };
    phase("play", p.play);
    line << " of " << row.facts.frameTimes.size() << " frames, " << row.facts.length << " s";
    if (p.play.ended) {
        line << "; seek to " << p.seekTarget << " s (frame " << FrameAt(row, p.seekTarget) << ")";
        phase("", p.seek);
    }
    return line.str();
}
