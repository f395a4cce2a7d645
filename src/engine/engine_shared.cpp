/*
 * Joins an engine thread in two stages, a bounded wait, then a traced unbounded one, before
 * closing its handle.
 */
#include "engine/engine_shared.h"

#include "base/trace_debug.h"
#include "engine/engine_limits.h"

void JoinEngineThread(OwnedThread& thread) {
    if (!thread.Held()) return;
    if (!thread.Wait(kJoinTimeoutMs)) {
        TraceDebug("%s: a thread did not end within %u ms; waiting for it\n", "MediaGraph::StopThreads",
                   kJoinTimeoutMs);
        thread.Wait(platform::kInfinite);
    }
    thread.Close();
}
