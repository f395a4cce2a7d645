#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

const char* const kUsage =
    "usage: mgplay [--headless] [--start SECONDS] [--volume 0-100] FILE\n"
    "keys: space pause/play, left/right seek 5 s, up/down volume, m mute,\n"
    "      f full screen, q or Esc quit\n";

namespace {

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*value);
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            error->clear();
            return std::nullopt;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--start" && hasValue) {
            if (!ParseNumber(argv[++i], &number) || number < 0) {
                *error = "--start wants a number of seconds, 0 or more";
                return std::nullopt;
            }
            options.start = number;
        } else if (arg == "--volume" && hasValue) {
            if (!ParseNumber(argv[++i], &number) || number < 0 || number > 100 || number != std::floor(number)) {
                *error = "--volume wants a whole number from 0 to 100";
                return std::nullopt;
            }
            options.volume = static_cast<int>(number);
        } else if (arg.starts_with("-") && arg != "-") {
            *error = "unknown or incomplete option " + std::string(arg);
            return std::nullopt;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            *error = "one file at a time";
            return std::nullopt;
        }
    }
    if (options.file.empty()) {
        *error = "no file given";
        return std::nullopt;
    }
    return options;
}
