/*
 * Gives words for the codes 0 down to -6; any other value is shown by its number, so an unknown
 * code still yields a message.
 */
#include "thumb_result.h"

std::string ResultText(int code) {
    switch (code) {
        case 0: return "thumbnail made";
        case -1: return "out of memory";
        case -2: return "not a media file";
        case -3: return "no streams in the file";
        case -4: return "no video stream";
        case -5: return "the file ends before its first picture";
        case -6: return "the picture could not be converted";
        default: return "unexpected failure (code " + std::to_string(code) + ")";
    }
}
