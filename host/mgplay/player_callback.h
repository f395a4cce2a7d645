#pragma once
// The player's side of the engine's notifications. Every method runs on one
// of the engine's threads (OnOpened on its graph thread, the rest on its
// render thread), so each only stores what it is told and returns: the main
// thread reads the results, and SDL is never touched here.
#include <atomic>
#include <optional>

#include "media_graph_callback.h"
#include "picture_handoff.h"
#include "target_size.h"

class PlayerCallback final : public IMediaGraphCallback {
public:
    // pictures and target are null for a player without a window.
    PlayerCallback(PictureHandOff* pictures, TargetSize* target) : m_pPictures(pictures), m_pTarget(target) {}

    int OnPosition(double position, double end) override;
    int OnOpened(IMediaSource* source, int result) override;
    int OnVideoSize(int width, int height) override;
    bool GetTargetSize(int* width, int* height) override;
    int OnVideoFrame(BITMAPINFOHEADER* header, uint8_t* pixels, int size, double position) override;

    // OnOpened's result once it came: positive when the file opened.
    std::optional<int> OpenResult() const;
    double End() const { return m_end.load(); }

private:
    PictureHandOff* const m_pPictures;
    TargetSize* const m_pTarget;
    std::atomic<int> m_openResult{0};
    std::atomic<bool> m_bOpened{false};
    std::atomic<double> m_end{0.0};
};
