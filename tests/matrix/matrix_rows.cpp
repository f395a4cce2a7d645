/*
 * Reads the text index that lists the media files, and a facts file beside each, into rows shared
 * by the whole process. The first call of MatrixRows runs Load, and later calls return the same
 * vector. Reference pictures are not kept with the rows but read from disk at each request.
 */
#include "matrix/matrix_rows.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "support/file_bytes.h"

namespace {

std::string MatrixFile(const std::string& name) { return std::string(MG_MATRIX_MEDIA_DIR) + "/" + name; }

Kind KindOf(const std::string& word) {
    if (word == "v") return Kind::Video;
    if (word == "a") return Kind::Audio;
    if (word == "cover") return Kind::Cover;
    return Kind::AudioVideo;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Keys may come in any order and unknown ones are skipped. A file that cannot be opened leaves the
// defaults, so length stays 0. The grey flag must be written as 0 or 1.
Facts ReadFacts(const std::string& path) {
    Facts facts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "width") fields >> facts.width;
        else if (key == "height") fields >> facts.height;
        else if (key == "rotation") fields >> facts.rotation;
        else if (key == "grey") fields >> facts.grey;
        else if (key == "video_end") fields >> facts.videoEnd;
        else if (key == "audio_end") fields >> facts.audioEnd;
        else if (key == "length") fields >> facts.length;
        else if (key == "frame_times")
            for (double t; fields >> t;) facts.frameTimes.push_back(t);
        else if (key == "fit")
            fields >> facts.fit[0] >> facts.fit[1] >> facts.fit[2] >> facts.fit[3];
    }
    return facts;
}

std::vector<MatrixRow> Load() {
    std::vector<MatrixRow> rows;
    std::ifstream index(MatrixFile("matrix.index"));
    for (std::string line; std::getline(index, line);) {
        std::istringstream fields(line);
        MatrixRow row;
        std::string kind, waits, limit;
        // Columns are split at white space, so an empty one is written "-" to keep the rest in
        // place; lines with fewer than four are skipped.
        if (!(fields >> row.name >> kind >> waits >> limit)) continue;
        row.kind = KindOf(kind);
        if (waits != "-") row.waits = Split(waits, ',');
        if (limit != "-") row.limit = limit;
        row.facts = ReadFacts(row.Path() + ".facts");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::string MatrixRow::Path() const { return MatrixFile(name); }

// The first entry that fits wins: with "seek=A,B", seek gives A and play gives B.
std::string MatrixRow::WaitsFor(const std::string& aspect) const {
    for (const std::string& entry : waits) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) return entry;
        if (entry.substr(0, equals) == aspect) return entry.substr(equals + 1);
    }
    return "";
}

std::vector<uint8_t> MatrixRow::ReferenceThumbnail() const { return ReadWholeFile(Path() + ".thumb"); }

std::vector<uint8_t> MatrixRow::ReferencePicture() const { return ReadWholeFile(Path() + ".picture"); }

int MatrixRow::PictureWidth() const {
    constexpr int kStep = 16;
    // Integer division rounds down, so 854 gives 848; widths below 16 give 16, not 0.
    return std::max(kStep, facts.width / kStep * kStep);
}

const std::vector<MatrixRow>& MatrixRows() {
    // Never changed once built, so PlaybackOf's threads can share pointers to the rows.
    static const std::vector<MatrixRow> rows = Load();
    return rows;
}

// Names that differ only in punctuation become equal: "a-b" and "a_b" both give "a_b".
std::string CaseName(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

void PrintTo(const MatrixRow& row, std::ostream* os) { *os << row.name; }
