#include "engine/engine_host.h"

#include <cstdio>
#include <cstdlib>
#include <future>

#include "support/shared_library.h"

IMediaGraph* CreateEngine() { return Library().CreateMediaGraph(); }

void RecordingCallback::Record(Event e) {
    e.thread = std::this_thread::get_id();
    e.time = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_events.push_back(e);
    }
    m_changed.notify_all();
}

int RecordingCallback::OnPosition(double position, double end) {
    Event e;
    e.kind = Ev::Position;
    e.position = position;
    e.end = end;
    if (onPosition) onPosition(position);
    Record(e);
    return 0;
}

int RecordingCallback::OnOpened(IMediaSource* source, int result) {
    Event e;
    e.kind = Ev::Opened;
    e.source = source;
    e.result = result;
    if (onOpened) onOpened(source, result);
    Record(e);
    return 0;
}

int RecordingCallback::OnClosed(int cookie) {
    Event e;
    e.kind = Ev::Closed;
    e.result = cookie;
    Record(e);
    return 0;
}

int RecordingCallback::OnVideoSize(int width, int height) {
    Event e;
    e.kind = Ev::VideoSize;
    e.width = width;
    e.height = height;
    Record(e);
    return 0;
}

bool RecordingCallback::GetTargetSize(int* width, int* height) {
    Event e;
    e.kind = Ev::TargetSize;
    e.width = *width;
    e.height = *height;
    Record(e);
    return targetSize ? targetSize(width, height) : false;
}

int RecordingCallback::OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) {
    Event e;
    e.kind = Ev::VideoFrame;
    e.position = position;
    e.size = size;
    e.header = header != nullptr;
    e.pixels = pixels != nullptr;
    if (header) {
        e.width = header->biWidth;
        e.height = header->biHeight;
    }
    if (header && pixels && header->biWidth > 0 && header->biHeight > 0) {
        // Reading the whole middle row also makes a sanitizer see any access
        // to a buffer that is gone.
        const size_t row = static_cast<size_t>(header->biWidth) * 3;
        const uint8_t* middle = pixels + row * static_cast<size_t>(header->biHeight / 2);
        unsigned sum = 0;
        for (size_t i = 0; i < row; ++i) sum += middle[i];
        (void)sum;
        const uint8_t* centre = middle + (header->biWidth / 2) * 3;
        std::copy(centre, centre + 3, e.centre);
    }
    if (onVideoFrame) onVideoFrame(header, pixels);
    Record(e);
    return 0;
}

int RecordingCallback::OnQuit() {
    Event e;
    e.kind = Ev::Quit;
    Record(e);
    return 0;
}

std::vector<Event> RecordingCallback::Events() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_events;
}

std::vector<Event> RecordingCallback::Events(Ev kind) {
    std::vector<Event> out;
    for (const Event& e : Events())
        if (e.kind == kind) out.push_back(e);
    return out;
}

size_t RecordingCallback::Count(Ev kind) { return Events(kind).size(); }

bool RecordingCallback::WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                                std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_changed.wait_for(hold, timeout, [&] { return pred(m_events); });
}

bool RecordingCallback::WaitForCount(Ev kind, size_t n, std::chrono::milliseconds timeout) {
    return WaitFor(
        [&](const std::vector<Event>& events) {
            size_t count = 0;
            for (const Event& e : events) count += e.kind == kind;
            return count >= n;
        },
        timeout);
}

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
    m_graph = nullptr;
    auto released = std::async(std::launch::async, [graph] { graph->Release(); });
    if (released.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "Release did not return within 60 s\n");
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
            return position > seconds;
        },
        timeout);
}

