#pragma once
// The library's three exports. Include this one header from a host.
#include <stdint.h>

#include "media_graph.h"
#include "media_graph_callback.h"
#include "media_results.h"
#include "media_source.h"
#include "media_types.h"

// Plain C names with the C calling convention: on Windows the export table
// (exports.def) names them without decoration; elsewhere they are the only
// symbols the library makes visible.
#ifdef _WIN32
#define TORVANE_MG_EXPORT
#define TORVANE_MG_CALL __cdecl
#else
#define TORVANE_MG_EXPORT __attribute__((visibility("default")))
#define TORVANE_MG_CALL
#endif

// A new playback engine, or null when it cannot be allocated. Call Init next
// and Release at the end.
extern "C" TORVANE_MG_EXPORT IMediaGraph* TORVANE_MG_CALL CreateMediaGraph();

// A 160 x 120 24-bit BMP file image of an early picture of the source's first
// video stream. On 0, *data points at the library's buffer and *size is its
// length; negative codes on failure. A source that gives 64 MiB without a
// picture is given up on.
//
// The buffer is one for the whole process, and valid only until the next
// thumbnail call from any thread, which writes over it: using the bytes of
// one call must not overlap another call. Calls made at once from several
// threads wait for each other, so each returns with its own picture in the
// buffer; make thumbnails from one thread, or copy the bytes under a lock of
// your own that every thumbnail call takes too.
extern "C" TORVANE_MG_EXPORT int TORVANE_MG_CALL GatherPreviewBmpData(IMediaSource* source, uint8_t** data, int* size);
extern "C" TORVANE_MG_EXPORT int TORVANE_MG_CALL GetPreviewDataWithFile(const char* path, uint8_t** data, int* size);
