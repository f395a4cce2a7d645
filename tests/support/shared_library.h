#pragma once
// The shared library's exports, reached the way a host reaches them: the
// library is loaded once per process with dlopen and stays loaded.
#include <cstdint>

#include "torvane_media_graph.h"

struct MediaGraphLibrary {
    IMediaGraph* (*CreateMediaGraph)();
    int (*GatherPreviewBmpData)(IMediaSource* source, uint8_t** data, int* size);
    int (*GetPreviewDataWithFile)(const char* path, uint8_t** data, int* size);
};

// Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER names another, so
// tests run without a sound card.
// Aborts with dlerror's message when the library or an export is missing.
const MediaGraphLibrary& Library();
