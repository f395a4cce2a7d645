/*
 * Judges an output by its name alone: the last four characters settle .bmp or .png, and FFmpeg's
 * muxer table tells another still-picture extension from any other name.
 */
#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

bool FormatOfName(const std::string& name, ThumbFormat* format) {
    // For a shorter name, size() - 4 would wrap round and substr would throw.
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    if (end == ".bmp") *format = ThumbFormat::Bmp;
    else if (end == ".png") *format = ThumbFormat::Png;
    else return false;
    return true;
}

std::string UnwritableExtension(const std::string& name) {
    ThumbFormat format;
    if (FormatOfName(name, &format)) return {};
    const std::string extension = std::filesystem::path(name).extension().string();
    // A name ending in a bare dot has the extension ".", which asks for nothing.
    if (extension.size() < 2) return {};
    // FFmpeg writes single pictures through these; it knows their names by
    // their extensions.
    const AVOutputFormat* muxer = av_guess_format(nullptr, name.c_str(), nullptr);
    if (!muxer) return {};
    for (const char* still : {"image2", "webp", "gif", "apng"}) {
        if (std::string(muxer->name) == still) return extension;
    }
    return {};
}
