#pragma once
// Drives an engine the way a host does: the shared library loaded at run
// time, support/recording_callback.h's callback, and waits that are always
// bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_callback.h"
#include "support/wait.h"
#include "support/file_bytes.h"
#include "torvane_media_graph.h"

// A new engine from the shared library, which is loaded once per process.
IMediaGraph* CreateEngine();

// Owns one engine and releases it at the end; a Release that does not return
// in time aborts the test run instead of hanging it.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    IMediaGraph* operator->() const { return m_graph; }
    IMediaGraph* get() const { return m_graph; }
    void Release();

private:
    IMediaGraph* m_graph;
};

// Polls GetState until it is state; false after timeout.
bool WaitForState(IMediaGraph* graph, GraphState state, std::chrono::milliseconds timeout = kWait);
// Polls GetTimes until the position is past seconds; false after timeout.
bool WaitForPosition(IMediaGraph* graph, double seconds, std::chrono::milliseconds timeout = kWait);
// support/wait.h's wait, with the engine tests' usual bound.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait);

