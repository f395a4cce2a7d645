#pragma once
// The host side of every suite that drives an engine through the shared
// library: a callback that counts each notification, checks every picture
// against the output picture's rules and, unless told to keep counts only,
// records each notification with its thread and time. A long run keeps
// counts only, so its memory does not grow with every picture.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "torvane_media_graph.h"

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

// How long a host-driven test waits for something the engine brings about.
constexpr std::chrono::seconds kWait{20};

class RecordingCallback : public IMediaGraphCallback {
public:
    enum class Keep { Events, CountsOnly };
    explicit RecordingCallback(Keep keep = Keep::Events) : m_keep(keep) {}

    // Run on the engine's thread before the event is recorded, so a test
    // that has waited for the event sees what they did. Set them before the
    // callback is given to an engine.
    std::function<void(IMediaSource*, int)> onOpened;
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

    // The record; a callback that keeps counts only fails the test here.
    std::vector<Event> Events();
    std::vector<Event> Events(Ev kind);
    // Waits until pred(all events so far) holds; false after timeout.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                 std::chrono::milliseconds timeout = kWait);

    size_t Count(Ev kind);
    // Waits for the n-th event of a kind (counting from 1); false after timeout.
    bool WaitForCount(Ev kind, size_t n, std::chrono::milliseconds timeout = kWait);
    // Waits for the n-th OnOpened and gives the result of the latest one.
    bool WaitForOpened(size_t n, int* result, std::chrono::milliseconds timeout = kWait);

    // How many notifications broke the output picture's rules, and what was
    // wrong with the first.
    int BadPictures();
    std::string FirstBadPicture();

private:
    void Record(Event e);
    void NoteBadPicture(const std::string& what);
    bool KeepsEvents();
    bool WaitCounted(std::unique_lock<std::mutex>& hold, Ev kind, size_t n, std::chrono::milliseconds timeout);

    const Keep m_keep;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::array<size_t, static_cast<size_t>(Ev::Quit) + 1> m_counts{};
    int m_lastOpenResult = 0;
    int m_badPictures = 0;
    std::string m_firstBad;
};
