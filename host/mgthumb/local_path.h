#pragma once
// What file managers hand a thumbnailer: a path, or a file:// URI (as
// %u in a .thumbnailer file's Exec line stands for).
#include <string>

// The local path that arg names: arg itself, or the path of a file: URI
// (file:///PATH, file://localhost/PATH or file:/PATH), percent-decoded.
// False with the reason in words in *error for a URI of another scheme, of
// another machine, or that is not well formed.
bool LocalPath(const std::string& arg, std::string* path, std::string* error);
