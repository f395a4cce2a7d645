#pragma once
// A host of the playback engine for the benchmarks: it asks for one output
// size, records every picture it is handed (arrival time, position, the
// picture index drawn into it) and lets the main thread wait for what it
// needs. The callbacks do nothing else, so the engine's cost is what shows.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "torvane_media_graph.h"

namespace bench {

struct Picture {
    double time;      // arrival, monotonic seconds
    double position;  // the position handed with it
    int index;        // the picture index drawn into it; -1 without pixels
    int width, height;
};

class PlayHost : public IMediaGraphCallback {
public:
    // width 0: keep the source size.
    PlayHost(int targetWidth, int targetHeight);

    int OnOpened(IMediaSource* source, int result) override;
    int OnVideoSize(int width, int height) override;
    bool GetTargetSize(int* width, int* height) override;
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) override;

    // Waits until pred holds over the pictures recorded so far and the
    // arrival times of every OnOpened; false after timeoutSeconds.
    using Pred = std::function<bool(const std::vector<Picture>&, const std::vector<double>& opened)>;
    bool WaitFor(const Pred& pred, double timeoutSeconds);
    std::vector<Picture> Pictures();
    void ClearPictures();
    int SourceWidth();
    int SourceHeight();

private:
    const int m_targetWidth, m_targetHeight;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Picture> m_pictures;
    std::vector<double> m_opened;
    int m_sourceWidth = 0, m_sourceHeight = 0;
};

}  // namespace bench
