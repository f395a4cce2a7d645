// The C header spells out the engine's results and states as numbers, for C;
// they must stay the engine's own.
#include "torvane_media_graph.h"
#include "torvane_media_graph_c.h"

static_assert(TMG_OPEN_FILE_NO_PATH == kOpenFileNoPath && TMG_OPEN_FILE_NO_MEMORY == kOpenFileNoMemory &&
              TMG_OPEN_FILE_CANNOT_OPEN == kOpenFileCannotOpen);
static_assert(TMG_OPENED_ENGINE_FAILURE == kOpenedEngineFailure && TMG_OPENED_NOT_MEDIA == kOpenedNotMedia &&
              TMG_OPENED_NO_STREAMS == kOpenedNoStreams && TMG_OPENED_NOTHING_TO_PLAY == kOpenedNothingToPlay);
static_assert(TMG_OK == kPreviewOk && TMG_PREVIEW_NO_INPUT == kPreviewNoInput &&
              TMG_PREVIEW_NOT_MEDIA == kPreviewNotMedia && TMG_PREVIEW_NO_STREAMS == kPreviewNoStreams &&
              TMG_PREVIEW_NO_VIDEO == kPreviewNoVideo && TMG_PREVIEW_NO_PICTURE == kPreviewNoPicture &&
              TMG_PREVIEW_COMPOSE_FAILED == kPreviewComposeFailed);
static_assert(TMG_STOPPED == int{Stopped} && TMG_PLAYING == int{Playing} && TMG_PAUSED == int{Paused} &&
              TMG_SEEKING == int{Seeking});
