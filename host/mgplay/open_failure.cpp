/*
 * Words the engine's open failures, asking the file system where one code covers two reasons.
 */
#include "open_failure.h"

#include <filesystem>
#include <system_error>

std::string OpenFileFailure(int result, const std::string& path) {
    if (result == -3) {
        std::error_code error;
        // A check that itself fails also returns false, and so reads as "no such file".
        return std::filesystem::exists(path, error) ? "the file cannot be read" : "no such file";
    }
    return "the player is out of memory";
}

std::string OpenedFailure(int result) {
    switch (result) {
    case -1: return "the player is out of memory";
    case -2: return "not a media file";
    case -3: return "no streams";
    case -4: return "nothing to play (a single picture)";
    default: return "the engine refused it (code " + std::to_string(result) + ")";
    }
}
