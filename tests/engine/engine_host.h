#pragma once
// Drives an engine the way a host does: the shared library loaded at run
// time, a callback that records every notification with its thread and time,
// and waits that are always bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"
#include "support/file_bytes.h"
#include "torvane_media_graph.h"

// A new engine from the shared library, which is loaded once per process.
IMediaGraph* CreateEngine();

enum class Ev { Position, Opened, Closed, VideoSize, TargetSize, VideoFrame, Quit };

struct Event {
    Ev kind = Ev::Position;
    std::thread::id thread{};
    std::chrono::steady_clock::time_point time{};
    double position = 0.0;  // OnPosition, OnVideoFrame
    double end = 0.0;       // OnPosition
    IMediaSource* source = nullptr;
    int result = 0;  // OnOpened result, OnClosed cookie
    int width = 0, height = 0;  // OnVideoSize; OnVideoFrame: the header's size
    int size = 0;               // OnVideoFrame
    bool header = false, pixels = false;
    uint8_t centre[3] = {0, 0, 0};  // OnVideoFrame: B, G, R of the middle pixel
};

constexpr std::chrono::seconds kWait{20};

class RecordingCallback : public IMediaGraphCallback {
public:
    // Run on the engine's thread before the event is recorded, so a test
    // that has waited for the event sees what they did. Set them before the
    // callback is given to an engine.
    std::function<void(IMediaSource*, int)> onOpened;
    std::function<void(double position)> onPosition;
    // Gets the picture the engine handed over, valid during the call.
    std::function<void(const BITMAPINFOHEADER*, const uint8_t*)> onVideoFrame;
    std::function<bool(int*, int*)> targetSize;

    int OnPosition(double position, double end) override;
    int OnOpened(IMediaSource* source, int result) override;
    int OnClosed(int cookie) override;
    int OnVideoSize(int width, int height) override;
    bool GetTargetSize(int* width, int* height) override;
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) override;
    int OnQuit() override;

    std::vector<Event> Events();
    std::vector<Event> Events(Ev kind);
    size_t Count(Ev kind);
    // Waits until pred(all events so far) holds; false after timeout.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                 std::chrono::milliseconds timeout = kWait);
    // Waits for the n-th event of a kind (counting from 1); false after timeout.
    bool WaitForCount(Ev kind, size_t n, std::chrono::milliseconds timeout = kWait);

private:
    void Record(Event e);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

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

