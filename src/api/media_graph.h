#pragma once
// The playback engine as the host sees it. The order of the virtual slots is
// part of the contract.
#include "abi.h"
#include "media_graph_callback.h"
#include "media_source.h"

enum GraphState : int32_t { Stopped = 0, Playing = 1, Paused = 2, Seeking = 3 };

class IMediaGraph {
public:
    TORVANE_MG_SLOT0_DESTRUCTOR(IMediaGraph)                         // 0
    virtual void       Init(IMediaGraphCallback* callback) = 0;      // 1
    virtual int        OpenFile(const char* path) = 0;               // 2
    virtual int        OpenSource(IMediaSource* source, IMediaGraphCallback* callback) = 0; // 3
    virtual void       Close(int cookie) = 0;                        // 4
    virtual GraphState GetState() = 0;                               // 5
    virtual void       GetTimes(double* position, double* duration) = 0; // 6
    virtual int        Play() = 0;                                   // 7
    virtual int        Pause() = 0;                                  // 8
    virtual int        Stop() = 0;                                   // 9
    virtual int        Seek(double seconds) = 0;                     // 10
    virtual void       SetVolume(int volume, bool* mute) = 0;        // 11
    virtual void       GetVolume(int* volume) = 0;                   // 12
    virtual bool       HasVideo() = 0;                               // 13
    virtual bool       IsRunning() = 0;                              // 14
    virtual void       RequestQuit() = 0;                            // 15
    virtual void       Release() = 0;                                // 16
    virtual int        GetMediaType() = 0;                           // 17
    TORVANE_MG_TRAILING_DESTRUCTOR(IMediaGraph)
};
