#include "source/file_utils.h"

#include <cstring>

#include "platform/file.h"

int64_t GetFileSize64(const char* path) {
    int64_t size = 0;
    if (!path || !platform::FileSizeByPath(path, &size)) return 0;
    return size;
}

int FileNameFromPath(const char* path, std::string& name) {
    if (!path) return 0;
    const char* separator = std::strrchr(path, '\\');
    if (!separator) separator = std::strrchr(path, '/');
    const char* start = separator ? separator + 1 : path;
    const size_t length = std::strlen(start);
    if (length == 0) return 0;
    name.assign(start, length);
    return static_cast<int>(length);
}

namespace {

// The code point of the valid UTF-8 sequence at text[0..left), and its
// length in *used; false for a stray, overlong, surrogate or out-of-range
// sequence, or one cut short.
bool DecodeUtf8(const unsigned char* text, size_t left, char32_t* point, size_t* used) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        *point = lead;
        *used = 1;
        return true;
    }
    // The sequence's length, the lead's payload and the least value that
    // needs that many bytes; C0 and C1 could only start overlong forms.
    size_t length = 0;
    char32_t value = 0, lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        return false;
    }
    if (length > left) return false;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return false;
        value = (value << 6) | (text[i] & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *point = value;
    *used = length;
    return true;
}

}  // namespace

std::wstring WideNameFromUtf8(const std::string& name, size_t limit) {
    std::wstring wide;
    const auto* text = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t at = 0; at < name.size();) {
        char32_t point = 0;
        size_t used = 1;
        if (!DecodeUtf8(text + at, name.size() - at, &point, &used)) point = text[at];
        const bool pair = sizeof(wchar_t) == 2 && point > 0xFFFF;
        if (wide.size() + (pair ? 2 : 1) > limit) break;
        if (pair) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(point));
        }
        at += used;
    }
    return wide;
}
