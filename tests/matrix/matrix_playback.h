#pragma once
// Plays one matrix row through the shared library as a host does: to its
// end, then once more from a seek to its middle, recording when each picture
// came and which frame it showed.
#include <cstdint>
#include <string>
#include <vector>

#include "matrix/matrix_rows.h"

// One run to the end.
struct PlayPhase {
    bool ended = false;  // Stopped after Playing, within a generous bound
    // (time to the end) - (the medium's real length from the first picture
    // or sound), in seconds.
    double late = 0;
    // Frame numbers of the pictures shown, in order, each once.
    std::vector<int> shown;
    double endPosition = 0;  // GetTimes at the end
    // The largest step back of the position OnPosition reported while
    // playing, and the least position after the start; seconds.
    double positionBack = 0;
    double leastPosition = 0;
};

struct Playback {
    bool opened = false;
    int openResult = 0;
    int mediaType = -1;
    int videoWidth = 0, videoHeight = 0;  // the first OnVideoSize
    int targetWidth = 0, targetHeight = 0;  // what the first GetTargetSize started from
    // The first picture handed over with pixels: BGR, top row first.
    struct Picture {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
    } picture;
    PlayPhase play;
    int seekTarget = 0;  // whole seconds
    PlayPhase seek;
};

Playback PlayRow(const MatrixRow& row);

// The frame number a picture's colour tells (see make_matrix.sh), modulo
// FrameNumbers(row).
int FrameNumber(const MatrixRow& row, const uint8_t bgr[3]);
int FrameNumbers(const MatrixRow& row);
// The frame that stands at time seconds.
int FrameAt(const MatrixRow& row, double seconds);
// One line that says what happened, for the log.
std::string Describe(const MatrixRow& row, const Playback& playback);
