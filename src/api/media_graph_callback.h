#pragma once
// Notifications from a playback engine, implemented by the host. Every body
// does nothing by default, so a host overrides only what it needs. The order
// of the virtual slots is part of the contract.
//
// They come on the engine's threads (OnOpened on its graph thread, the
// picture's four on its render thread) or inside the host's own call (OnClosed,
// OnQuit). Return quickly and let no exception out. Call Release from a
// thread of your own: inside a notification it cannot wait for the engine's
// threads (see Release). The engine never deletes the callback and ignores
// what the notifications return.
#include <stdint.h>

#include "abi.h"
#include "media_source.h"
#include "media_types.h"

class IMediaGraphCallback {
public:
    TORVANE_MG_SLOT0_DESTRUCTOR(IMediaGraphCallback)                             // 0, never called
    // Render thread, no engine lock held, just before each OnVideoFrame:
    // the position as GetTimes gives it, and the end (the later of the
    // stated video and sound lengths; after the end, what was played).
    virtual int  OnPosition(double /*position*/, double /*end*/) { return 0; }   // 1
    // Graph thread, once for every open carried out. result is above 0 on
    // success (the engine then owns source until the media is closed: do not
    // read from it) or one of kOpenedEngineFailure .. kOpenedNothingToPlay;
    // then source is released as soon as this returns. While it runs no
    // command is carried out, so do not wait for one here.
    virtual int  OnOpened(IMediaSource* /*source*/, int /*result*/) { return 0; } // 2
    // Inside Close, on its caller's thread, with Close's cookie (never 0),
    // without waiting for the stop to be carried out.
    virtual int  OnClosed(int /*cookie*/) { return 0; }                          // 3
    virtual void Reserved4() {}                                                  // 4, never called
    // Render thread, once for each media opened and again when its width
    // changes: the size as displayed (910 x 326 for sound alone). The engine
    // holds its picture lock, so an open cannot finish meanwhile: do not
    // wait for one here.
    virtual int  OnVideoSize(int /*width*/, int /*height*/) { return 0; }        // 5
    // Render thread, picture lock held, before each picture (also while
    // paused or stopped) until playback ends: *width and *height hold the
    // size the engine scales to now.
    // Write the size you draw at and return true to have the pictures made
    // at it (the width rounded down to a multiple of 16, at least 16); a
    // size no picture can be made at keeps the one in use.
    virtual bool GetTargetSize(int* /*width*/, int* /*height*/) { return false; } // 6
    // Render thread, picture lock held, each picture once at its time; the
    // last one again, slowly, while paused or stopped and for sound alone. header: 24 bits per
    // pixel, biWidth a multiple of 16, biHeight positive; null for media
    // without video. pixels: biHeight rows of biWidth * 3 bytes, blue, green,
    // red, null until a first picture is decoded. size: biWidth * biHeight *
    // 3. position: the one OnPosition just gave. Both are the engine's, to
    // be read during the call only and not written (a picture shown again is
    // not made again): copy what you need.
    //
    // **The top row comes first, although biHeight is positive: the opposite
    // of a BMP file, whose positive height means the bottom row first. A GDI
    // host that hands the header to StretchDIBits as it stands draws the
    // picture upside down; negate biHeight in a copy of the header and pass
    // that copy.**
    virtual int  OnVideoFrame(BITMAPINFOHEADER* /*header*/, uint8_t* /*pixels*/, int /*size*/,
                              double /*position*/) { return 0; }                 // 7
    virtual void Reserved8() {}                                                  // 8, never called
    virtual void Reserved9() {}                                                  // 9, never called
    // Inside RequestQuit, on its caller's thread, once the quit is asked for.
    virtual int  OnQuit() { return 0; }                                          // 10
    // Never called: the end of playback shows as the state Stopped, after
    // Playing, with the position at the end.
    virtual void OnPlaybackEnd() {}                                              // 11
    TORVANE_MG_TRAILING_DESTRUCTOR(IMediaGraphCallback)
};
