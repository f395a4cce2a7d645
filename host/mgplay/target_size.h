#pragma once
// The size the player asks the engine to scale pictures to: the window's
// drawable area fitted to the source's aspect ratio. The main thread reports
// the drawable size; the engine's render thread reports the source size and
// asks for the target.
#include <atomic>
#include <cstdint>

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The largest size of source's aspect ratio inside box, at least 1 x 1;
// 0 x 0 when either is empty.
Size FitInside(Size source, Size box);

class TargetSize {
public:
    void SetDrawable(Size drawable);  // main thread
    void SetSource(Size source);      // render thread, OnVideoSize
    // Render thread, GetTargetSize: writes the fitted size and answers true
    // only when it differs from the one asked for last.
    bool Answer(int* width, int* height);

    Size Source() const;
    // Counts the source sizes reported, so the main thread can tell a new one.
    uint32_t SourceCount() const { return m_sourceCount.load(); }

private:
    static uint64_t Pack(Size size);
    static Size Unpack(uint64_t packed);

    std::atomic<uint64_t> m_drawable{0};
    std::atomic<uint64_t> m_source{0};
    std::atomic<uint32_t> m_sourceCount{0};
    std::atomic<uint64_t> m_asked{0};
};
