#pragma once
// Tells a file that is no media at all (notes, a web page, an empty file)
// from media that the library could not open (cut short, damaged): the
// library reports both as "not a media file".
#include <string>

// The name of the container format that the library's probe finds at the
// start of the file; empty when it finds none, or the file holds no byte.
std::string ProbedFormat(const std::string& path);
