#pragma once
#include <cstdint>

// Holds the latest thumbnail. Allocated by the first PreviewBuilder and kept
// for the life of the process. Thumbnail calls must not overlap, so it has no
// lock.
extern uint8_t* g_pPreviewBuffer;
