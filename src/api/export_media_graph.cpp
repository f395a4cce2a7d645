// The engine export: every call makes an independent engine.
#include <new>

#include "engine/media_graph.h"
#include "torvane_media_graph.h"

extern "C" TORVANE_MG_EXPORT IMediaGraph* TORVANE_MG_CALL CreateMediaGraph() { return new (std::nothrow) MediaGraph; }
