#pragma once
// The engine's C++ notifications handed on to a host's C callbacks, and what
// the C entry must know of them: whether media is open, and which state the
// host last heard of.
#include <atomic>

#include "torvane_media_graph.h"
#include "torvane_media_graph_c.h"

class CallbackBridge final : public IMediaGraphCallback {
public:
    explicit CallbackBridge(const tmg_callbacks& callbacks) : m_callbacks(callbacks) {}

    // The engine whose state the notifications report, set before its Init.
    void Watch(IMediaGraph* graph) { m_graph = graph; }

    // Called before an open is queued, and again when it was not.
    void OpenQueued() { ++m_opening; }
    void OpenNotQueued() { --m_opening; }
    // Media is open, or an open is queued: commands have something to act on.
    bool HasMedia() const { return m_opening > 0 || m_open; }

    int OnPosition(double position, double end) override;
    int OnOpened(IMediaSource* source, int result) override;
    int OnClosed(int cookie) override;
    int OnVideoSize(int width, int height) override;
    bool GetTargetSize(int* width, int* height) override;
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) override;

private:
    void ReportState(double position, double end);

    const tmg_callbacks m_callbacks;
    IMediaGraph* m_graph = nullptr;
    std::atomic<int> m_opening{0};
    std::atomic<bool> m_open{false};
    // Written and read on the engine's picture thread only.
    int32_t m_reportedState = TMG_STOPPED;
};

// True on a thread that is inside one of a host's callbacks now.
bool InsideCallback();
