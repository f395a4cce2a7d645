// The engine export: every call makes an independent engine.
#include <new>

#include "engine/media_graph.h"
#include "torvane_media_graph.h"

// The engine's parts are members, and one that runs out of memory while it
// is built throws; the host sees null, as when the engine itself does not fit.
extern "C" TORVANE_MG_EXPORT IMediaGraph* TORVANE_MG_CALL CreateMediaGraph() {
    try {
        return new (std::nothrow) MediaGraph;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
