#pragma once
// The player's side of the engine's notifications. Every method runs on one
// of the engine's threads (OnOpened on its graph thread, the rest on its
// render thread), so each only stores what it is told and returns: the main
// thread reads the results, and SDL is never touched here.
#include <atomic>
#include <cstdint>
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
    // The pictures handed over so far, and the position the last one came at.
    uint64_t Pictures() const { return m_pictures.load(); }
    double LastPicturePosition() const { return m_lastPicturePosition.load(); }

private:
    PictureHandOff* const m_pPictures;
    TargetSize* const m_pTarget;
    std::atomic<int> m_openResult{0};
    std::atomic<bool> m_bOpened{false};
    std::atomic<double> m_end{0.0};
    // The position is stored before the count, so a count seen has its
    // position (or a later one) beside it.
    std::atomic<double> m_lastPicturePosition{0.0};
    std::atomic<uint64_t> m_pictures{0};
};
