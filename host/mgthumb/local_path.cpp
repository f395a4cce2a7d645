#include "local_path.h"

#include <cctype>
#include <optional>

namespace {

// The scheme of a URI, lower-cased; none for a plain path. A path may hold
// a colon ("take 2: the end.mp4"), so only "scheme://" and "file:/" count.
std::optional<std::string> SchemeOf(const std::string& arg) {
    const size_t colon = arg.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(arg[0]))) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(arg[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    const std::string rest = arg.substr(colon + 1);
    if (rest.starts_with("//") || (scheme == "file" && rest.starts_with("/"))) return scheme;
    return {};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// %XX escapes decoded; false for a broken escape or one that would put a
// zero byte, which no path can hold, into the path.
bool PercentDecoded(const std::string& text, std::string* decoded) {
    decoded->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *decoded += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        *decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

bool LocalPath(const std::string& arg, std::string* path, std::string* error) {
    const std::optional<std::string> scheme = SchemeOf(arg);
    if (!scheme) {
        *path = arg;
        return true;
    }
    if (*scheme != "file") {
        *error = arg + ": only local files can be read, not " + *scheme + ": URIs";
        return false;
    }
    std::string rest = arg.substr(arg.find(':') + 1);
    if (rest.starts_with("//")) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        std::string lowerHost;
        for (char c : host) lowerHost += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!host.empty() && lowerHost != "localhost") {
            *error = arg + ": the file is on another machine (" + host + "); only local files can be read";
            return false;
        }
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    // As GLib reads file URIs: a fragment has no meaning for a file.
    if (rest.empty() || rest.find('#') != std::string::npos || !PercentDecoded(rest, path)) {
        *error = arg + ": not a well-formed file URI";
        return false;
    }
    return true;
}
