#pragma once
// Counts the pictures libswscale converts in this process: the binary's own
// sws_scale stands in front of the library's and passes every call on.
#include <cstddef>

size_t ScaledPictures();
