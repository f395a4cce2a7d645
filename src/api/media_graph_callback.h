#pragma once
// Notifications from a playback engine, implemented by the host. Every body
// does nothing by default, so a host overrides only what it needs. The order
// of the virtual slots is part of the contract.
#include <stdint.h>

#include "abi.h"
#include "media_source.h"
#include "media_types.h"

class IMediaGraphCallback {
public:
    TORVANE_MG_SLOT0_DESTRUCTOR(IMediaGraphCallback)                             // 0, never called
    virtual int  OnPosition(double /*position*/, double /*end*/) { return 0; }   // 1
    virtual int  OnOpened(IMediaSource* /*source*/, int /*result*/) { return 0; } // 2
    virtual int  OnClosed(int /*cookie*/) { return 0; }                          // 3
    virtual void Reserved4() {}                                                  // 4, never called
    virtual int  OnVideoSize(int /*width*/, int /*height*/) { return 0; }        // 5
    virtual bool GetTargetSize(int* /*width*/, int* /*height*/) { return false; } // 6
    // The header and pixels are the engine's, to be read during the call
    // and not written: a picture shown again while paused is not converted
    // again.
    virtual int  OnVideoFrame(BITMAPINFOHEADER* /*header*/, uint8_t* /*pixels*/, int /*size*/,
                              double /*position*/) { return 0; }                 // 7
    virtual void Reserved8() {}                                                  // 8, never called
    virtual void Reserved9() {}                                                  // 9, never called
    virtual int  OnQuit() { return 0; }                                          // 10
    virtual void OnPlaybackEnd() {}                                              // 11
    TORVANE_MG_TRAILING_DESTRUCTOR(IMediaGraphCallback)
};
