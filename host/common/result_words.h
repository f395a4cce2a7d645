#pragma once
// The hosts' words for the library's result codes. mgplay and mgthumb both
// read them from one table, so a code means the same sentence everywhere.
#include <string>

enum class ResultOf { OpenFile, Opened, Preview };

// "not a media file", "no video stream", ...; a code the table does not
// know becomes "unexpected failure (code N)".
std::string ResultWords(ResultOf call, int code);
