#pragma once
// The rows of the media matrix as make_matrix.sh left them: the expectation
// columns of rows.sh and what ffprobe measured in each file.
#include <ostream>
#include <string>
#include <vector>

enum class Kind { AudioVideo, Video, Audio, Cover };

// What ffprobe found; times in seconds from the medium's start.
struct Facts {
    int width = 0, height = 0;  // as displayed, after the rotation
    int rotation = 0;
    bool grey = false;
    double videoEnd = 0, audioEnd = 0;
    double length = 0;               // the later of the two ends
    std::vector<double> frameTimes;  // every decoded picture, in order
    int fit[4] = {0, 0, 0, 0};       // left, top, right, bottom in 160 x 120
};

struct MatrixRow {
    std::string name;
    Kind kind = Kind::AudioVideo;
    // Open fault items the row waits for, each "ITEM" (the whole row) or
    // "ASPECT=ITEM" with ASPECT thumb, play or seek.
    std::vector<std::string> waits;
    std::string limit;  // empty, or the deliberate limit the row documents
    Facts facts;

    std::string Path() const;
    bool HasVideo() const { return kind == Kind::AudioVideo || kind == Kind::Video; }
    // The item an aspect waits for, or empty when it does not wait.
    std::string WaitsFor(const std::string& aspect) const;
    // The picture ffmpeg made for the thumbnail: 160 x 120 BGR, top row first.
    std::vector<uint8_t> ReferenceThumbnail() const;
    // ffmpeg's first frame as the engine first hands it over: BGR, top row
    // first, PictureWidth() x facts.height.
    std::vector<uint8_t> ReferencePicture() const;
    // The displayed width cut to a multiple of 16, as output pictures are.
    int PictureWidth() const;
};

// Every row of the matrix index, in the order of rows.sh; empty when the
// index cannot be read.
const std::vector<MatrixRow>& MatrixRows();
// Names the row in test output.
void PrintTo(const MatrixRow& row, std::ostream* os);
// The test-name form of a file name: letters, digits and '_' only.
std::string CaseName(const std::string& fileName);
