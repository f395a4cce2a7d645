/*
 * Turns the command line into Options in one pass from left to right, stopping at the first
 * argument it cannot accept. Arguments walks argv and hands over option values, ParseNumber checks
 * them as numbers, and ParseOptions applies each option's own range. No result means either a
 * request for help or an error, told apart by whether the error text is empty.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

const char* const kUsage =
    "usage: mgplay [OPTIONS] FILE...\n"
    "Plays each FILE in turn, in a window, or on the terminal without a display.\n"
    "  --headless            no window: the progress on the terminal\n"
    "  --fs                  start in full screen\n"
    "  --mute                start muted\n"
    "  --volume N            volume 0-100 (default 100)\n"
    "  --start N, -ss N      start N seconds in\n"
    "  --length N, -t N      play N seconds of each file\n"
    "  --loop                play the list again and again, until quit\n"
    "  (every option with a value also takes the form --name=N)\n"
    "keys in the window, or on the terminal without one:\n"
    "  space                 pause / play (a seek while paused stays paused)\n"
    "  left / right          seek 5 s back / forward\n"
    "  page down / page up   seek 60 s back / forward\n"
    "  home                  back to the start\n"
    "  up / down, 0 / 9      volume up / down by 10\n"
    "  m                     mute / unmute\n"
    "  < / enter or >        previous / next file\n"
    "  q                     quit\n"
    "keys in the window only:\n"
    "  f                     full screen on / off\n"
    "  esc                   leave full screen; quit when not in full screen\n"
    "mouse in the window:\n"
    "  click on the bottom bar  seek there\n"
    "  double click             full screen on / off\n"
    "  wheel                    volume up / down by 5\n";

namespace {

bool ParseNumber(const std::string& text, double* value) {
    char* end = nullptr;
    // strtod sets errno on failure but does not clear it on success, so a stale value would refuse
    // a good number.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // The whole text must be one finite number: an empty text, "12s", "1e999" (out of range) and
    // "nan" are all refused.
    return end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(*value);
}

// "--name=value", or "--name" with the value in the next argument.
class Arguments {
public:
    Arguments(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
    // The index starts at 0, the program's name, so the first call moves to the first real
    // argument. Current may be used only after this has returned true.
    bool Next() { return ++m_index < m_argc; }
    std::string_view Current() const { return m_argv[m_index]; }
    // Whether the current argument is one of the names, for an option
    // that takes a value; *value is then the value, or empty when missing.
    bool Valued(std::initializer_list<std::string_view> names, std::string* value) {
        const std::string_view arg = Current();
        for (std::string_view name : names) {
            if (arg == name) {
                *value = m_index + 1 < m_argc ? m_argv[++m_index] : "";
                return true;
            }
            // In "--volume=50" the character after the 8 of the name is "=", so the value is "50".
            // "--volumes=5" has an "s" there and does not match.
            if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
                *value = arg.substr(name.size() + 1);
                return true;
            }
        }
        return false;
    }

private:
    int m_argc;
    char** m_argv;
    int m_index = 0;
};

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
    Options options;
    Arguments args(argc, argv);
    bool files_only = false;
    auto bad = [error](const char* why) {
        *error = why;
        return std::nullopt;
    };
    while (args.Next()) {
        const std::string_view arg = args.Current();
        std::string value;
        double number = 0;
        // A lone "-" counts as a file although it starts with a dash, and after "--" so does
        // everything else.
        if (files_only || arg == "-" || !arg.starts_with("-")) {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            files_only = true;
        } else if (arg == "--help" || arg == "-h") {
            // The empty text tells main to print the usage and exit with 0; any other text makes
            // it exit with 2.
            error->clear();
            return std::nullopt;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fs" || arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--loop") {
            options.loop = true;
        } else if (args.Valued({"--start", "-ss"}, &value)) {
            if (!ParseNumber(value, &number) || number < 0) return bad("--start wants a number of seconds, 0 or more");
            options.start = number;
        } else if (args.Valued({"--length", "-t"}, &value)) {
            if (!ParseNumber(value, &number) || number <= 0) return bad("--length wants a number of seconds above 0");
            options.length = number;
        } else if (args.Valued({"--volume"}, &value)) {
            // The comparison with floor refuses 50.5 but lets "1e2" through as 100, so the cast
            // below loses nothing.
            if (!ParseNumber(value, &number) || number < 0 || number > 100 || number != std::floor(number)) {
                return bad("--volume wants a whole number from 0 to 100");
            }
            options.volume = static_cast<int>(number);
        } else {
            *error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
    }
    // The player reads the first entry before it looks at the count, so an empty list must not get
    // past here.
    if (options.files.empty()) return bad("no file given");
    return options;
}
