/*
 * Gives tests an engine whose creation failure or stuck release aborts the process, plus state and
 * position waits built on WaitUntil.
 */
#include "engine/engine_host.h"

#include <cstdio>
#include <cstdlib>
#include <future>

#include "support/shared_library.h"

IMediaGraph* CreateEngine() { return Library().CreateMediaGraph(); }

Engine::Engine() : m_graph(CreateEngine()) {
    if (!m_graph) {
        std::fprintf(stderr, "CreateMediaGraph returned null\n");
        std::abort();
    }
}

Engine::~Engine() { Release(); }

void Engine::Release() {
    if (!m_graph) return;
    IMediaGraph* graph = m_graph;
    // Cleared first, so the destructor's call after an explicit Release finds null and does
    // nothing.
    m_graph = nullptr;
    auto released = std::async(std::launch::async, [graph] { graph->Release(); });
    if (released.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "Release did not return within 60 s\n");
        // Returning instead would still hang: a future from std::async blocks in its destructor
        // until the task ends.
        std::abort();
    }
}

bool WaitForState(IMediaGraph* graph, GraphState state, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return graph->GetState() == state; }, timeout);
}

bool WaitForPosition(IMediaGraph* graph, double seconds, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            double position = 0;
            graph->GetTimes(&position, nullptr);
            // Strictly past: waiting for 0 fails while the position is still 0.0.
            return position > seconds;
        },
        timeout);
}

