#pragma once
// The playback engine as the host sees it. The order of the virtual slots is
// part of the contract.
//
// Every operation runs on the thread that calls it, any thread of the host.
// Those that change playback (the opens, Play, Pause, Stop, Seek) only queue
// a command and return the queue's length (1 or more), or kNotQueued when
// the queue is full or out of memory; the engine's graph thread carries the
// commands out in order, one at a time. The queries read where the engine
// stands now. One engine plays file after file: each open closes what was
// open before.
#include "abi.h"
#include "media_graph_callback.h"
#include "media_source.h"

enum GraphState : int32_t { Stopped = 0, Playing = 1, Paused = 2, Seeking = 3 };

class IMediaGraph {
public:
    // Never delete an engine: Release ends it.
    TORVANE_MG_SLOT0_DESTRUCTOR(IMediaGraph)                         // 0
    // Starts the engine's threads and its sound output, and gives it the
    // callback that hears of every open, of Close and of RequestQuit. Not
    // owned: keep it alive until Release returns. A second Init only
    // replaces the callback; null is allowed. Commands queued before Init
    // wait for it.
    virtual void       Init(IMediaGraphCallback* callback) = 0;      // 1
    // Opens the file (a zero-terminated UTF-8 path, read at once and not
    // kept) and queues it as OpenSource(file, Init's callback) does.
    // kOpenFileNoPath, kOpenFileNoMemory or kOpenFileCannotOpen when the
    // file cannot be opened at all: then nothing is queued and no OnOpened
    // follows.
    virtual int        OpenFile(const char* path) = 0;               // 2
    // Queues the opening of source, an IMediaSource of yours that is
    // already open. Once queued the source is the engine's, which calls its
    // Release when done with it; refused (kNotQueued, also for a null
    // source) it stays yours. The outcome comes in OnOpened, to callback and
    // to Init's callback when that is another; playback starts by itself on
    // success. What was open or opening before is closed for it.
    virtual int        OpenSource(IMediaSource* source, IMediaGraphCallback* callback) = 0; // 3
    // Queues a stop, as Stop does, and breaks off an open being carried out
    // (its OnOpened then reports a failure); an open still waiting in the
    // queue is carried out all the same and plays, its play coming after
    // the stop. The media stays open, stopped,
    // until the next open or Release. With a cookie other than 0, OnClosed
    // (cookie) is called on this thread before Close returns.
    virtual void       Close(int cookie) = 0;                        // 4
    // Seeking shows only while a seek is carried out. Playback that reaches
    // its end returns to Stopped by itself.
    virtual GraphState GetState() = 0;                               // 5
    // The position (the time of the sound heard now, or of the picture for
    // media without sound) and the duration the media states (0 when it
    // states none; after the end, what was played), in seconds from its
    // start; 0 and 0 with nothing open. Either pointer may be null.
    virtual void       GetTimes(double* position, double* duration) = 0; // 6
    // Plays on from where playback stands.
    virtual int        Play() = 0;                                   // 7
    virtual int        Pause() = 0;                                  // 8
    // Neither rewinds nor closes: a later Play goes on from here.
    virtual int        Stop() = 0;                                   // 9
    // Whole seconds from the media's start (12.9 seeks to 12; below 0.01,
    // NaN included, to 0), then Playing whatever the state was. Media that
    // states no length does not move.
    virtual int        Seek(double seconds) = 0;                     // 10
    // volume 0 to 100 (100 is the file's own level, -1 leaves it); mute
    // null unmutes. The volume belongs to the sound output, which exists
    // from the first open of a file with sound and starts again at 100 for
    // sound of another format; every open unmutes. So set both after each
    // OnOpened. Before Init nothing changes.
    virtual void       SetVolume(int volume, bool* mute) = 0;        // 11
    // The sound output's volume, 0 to 100; *volume is left as it was while
    // there is no output (no file with sound opened yet).
    virtual void       GetVolume(int* volume) = 0;                   // 12
    // Whether the open media shows pictures from a video stream, a cover
    // picture beside the sound included; false for sound alone, whose
    // OnVideoFrame then comes without a header.
    virtual bool       HasVideo() = 0;                               // 13
    // False from RequestQuit (or Release) on.
    virtual bool       IsRunning() = 0;                              // 14
    // Asks both engine threads to end at their next turn, without waiting,
    // then calls OnQuit on this thread. From then on commands are queued but
    // never carried out and queries still answer; Release is still needed.
    virtual void       RequestQuit() = 0;                            // 15
    // Ends the threads (waiting for them), closes the media, giving its
    // source back, and frees the engine; queued opens that never ran give
    // their sources back too. Call it from a thread of yours: called inside
    // a notification it cannot wait, so it returns at once and the engine
    // frees itself once that notification has returned (the callback must
    // live on until then).
    virtual void       Release() = 0;                                // 16
    // Bit 0 (1): moving pictures, a video stream that is not a single
    // picture; bit 1 (2): sound. 0 with nothing open, 3 for both.
    virtual int        GetMediaType() = 0;                           // 17
    TORVANE_MG_TRAILING_DESTRUCTOR(IMediaGraph)
};
