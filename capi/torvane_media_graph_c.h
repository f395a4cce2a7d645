/* The playback engine and the thumbnails for hosts written in C, or in any
 * language that calls C: C#'s P/Invoke, Python's ctypes, Rust's FFI. Plain
 * C, fixed-width types, no C++: it holds no virtual table whose layout
 * would depend on the compiler. Link with Torvane_MediaGraph_C (which loads
 * Torvane_MediaGraph itself).
 *
 * Calling convention: every function and every callback is cdecl, also on
 * 32-bit Windows (what ctypes.CDLL, CFUNCTYPE and P/Invoke's
 * CallingConvention.Cdecl expect). TMG_CALL spells it out.
 *
 * No function fails by an exception or by a crash on a null pointer: each
 * returns a named result, below. */
#ifndef TORVANE_MEDIA_GRAPH_C_H
#define TORVANE_MEDIA_GRAPH_C_H

#include <stdint.h>

#if defined(_WIN32)
#define TMG_CALL __cdecl
#if defined(TMG_BUILDING_LIBRARY)
#define TMG_API __declspec(dllexport)
#else
#define TMG_API
#endif
#else
#define TMG_CALL
#define TMG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. 0 or more is success; the transport calls and the opens return
 * the length of the engine's command queue. The first values are the
 * engine's own, for the operation named; those below -100 are this
 * interface's. */
enum {
    TMG_OK = 0,

    /* tmg_open_file */
    TMG_OPEN_FILE_NO_PATH = -1,     /* the path is null */
    TMG_OPEN_FILE_NO_MEMORY = -2,   /* the file source could not be allocated */
    TMG_OPEN_FILE_CANNOT_OPEN = -3, /* no such file, not a regular file, or no access */

    /* the opened callback's result (above 0 on success) */
    TMG_OPENED_ENGINE_FAILURE = -1, /* an engine part is missing */
    TMG_OPENED_NOT_MEDIA = -2,      /* the container could not be opened or analysed */
    TMG_OPENED_NO_STREAMS = -3,     /* the container holds no stream */
    TMG_OPENED_NOTHING_TO_PLAY = -4,/* no length to play, e.g. a single still picture */

    /* tmg_thumbnail_file and tmg_thumbnail_source */
    TMG_PREVIEW_NO_INPUT = -1,      /* no source or path */
    TMG_PREVIEW_NOT_MEDIA = -2,     /* the file or the container could not be opened */
    TMG_PREVIEW_NO_STREAMS = -3,    /* the container lists no stream */
    TMG_PREVIEW_NO_VIDEO = -4,      /* no video stream */
    TMG_PREVIEW_NO_PICTURE = -5,    /* the input ended or failed before a picture */
    TMG_PREVIEW_COMPOSE_FAILED = -6,/* the BMP image could not be composed */

    /* any command: the queue is full (64 commands) and the command was not
     * queued (an open's source then stays the caller's) */
    TMG_NOT_QUEUED = -1,

    TMG_BAD_ARGUMENT = -101,        /* a null engine or pointer, or a value out of range */
    TMG_NO_MEMORY = -102,           /* the engine could not be made */
    TMG_WRONG_STATE = -103          /* not now: see the function */
};

/* tmg_get_state's states: the engine's own values. */
enum {
    TMG_STOPPED = 0,
    TMG_PLAYING = 1,
    TMG_PAUSED = 2,
    TMG_SEEKING = 3
};

typedef struct tmg_engine tmg_engine;

/* Notifications, each optional (null: not called), each given the user
 * pointer. They run on the engine's threads (opened on its reading thread,
 * the others but closed on its picture thread; closed inside tmg_close):
 * copy what you need, return quickly. Inside one, every call here is
 * allowed except tmg_release, which returns TMG_WRONG_STATE there. */
typedef struct tmg_callbacks {
    void* user;
    /* After every open: result > 0 opened, else a TMG_OPENED_ value. */
    void (TMG_CALL* opened)(void* user, int32_t result);
    /* A picture: height rows of stride bytes, top row first, each pixel
     * blue, green, red; width a multiple of 16. Valid only during the call.
     * While paused or stopped the last picture comes again now and then. */
    void (TMG_CALL* picture)(void* user, const uint8_t* pixels, int32_t width, int32_t height,
                             int32_t stride, double position);
    /* Just before each picture (also for sound alone): the position heard
     * now and the end, in seconds. */
    void (TMG_CALL* position)(void* user, double position, double end);
    /* The video's size as displayed, once per file. */
    void (TMG_CALL* video_size)(void* user, int32_t width, int32_t height);
    /* On entry the size pictures are made at; write another and return
     * nonzero to have them made at it (the width is rounded down to a
     * multiple of 16). */
    int32_t (TMG_CALL* target_size)(void* user, int32_t* width, int32_t* height);
    /* The state changed (a TMG_ state), seen with the next picture. */
    void (TMG_CALL* state)(void* user, int32_t state);
    /* Playback reached the end by itself (the state is then stopped). */
    void (TMG_CALL* ended)(void* user);
    /* Inside tmg_close, with its cookie. */
    void (TMG_CALL* closed)(void* user, int32_t cookie);
} tmg_callbacks;

/* A byte source of the host's. read fills up to size bytes and returns the
 * count, 0 at the end, negative on failure; seek (whence 0 start, 1
 * current, 2 end) returns the new position or a negative value; size
 * returns the length in bytes, or negative when it is not known. release,
 * optional, is called once when the library is done with the source.
 * Opening and closing it are the host's own business, before and after. */
typedef struct tmg_source {
    int32_t (TMG_CALL* read)(void* user, void* buffer, int32_t size);
    int64_t (TMG_CALL* seek)(void* user, int64_t offset, int32_t whence);
    int64_t (TMG_CALL* size)(void* user);
    void (TMG_CALL* release)(void* user);
} tmg_source;

/* A new engine in *engine, its threads running; callbacks (copied) may be
 * null. TMG_BAD_ARGUMENT for a null engine pointer, TMG_NO_MEMORY. */
TMG_API int32_t TMG_CALL tmg_create(const tmg_callbacks* callbacks, tmg_engine** engine);

/* Stops the engine's threads, waits for them, closes the media and frees
 * the engine; a null engine is TMG_OK. From inside a callback it does
 * nothing and returns TMG_WRONG_STATE: call it from a thread of your own. */
TMG_API int32_t TMG_CALL tmg_release(tmg_engine* engine);

/* Queues an open (closing what was open); playback starts by itself once
 * open. The outcome comes to the opened callback. */
TMG_API int32_t TMG_CALL tmg_open_file(tmg_engine* engine, const char* path);

/* The same from a source of the host's: *source is copied, and from a
 * successful call on the library owns user until it calls release. */
TMG_API int32_t TMG_CALL tmg_open_source(tmg_engine* engine, const tmg_source* source, void* user);

/* Transport. TMG_WRONG_STATE while no media is open or opening. Seek takes
 * whole seconds (12.9 seeks to 12). */
TMG_API int32_t TMG_CALL tmg_play(tmg_engine* engine);
TMG_API int32_t TMG_CALL tmg_pause(tmg_engine* engine);
TMG_API int32_t TMG_CALL tmg_stop(tmg_engine* engine);
TMG_API int32_t TMG_CALL tmg_seek(tmg_engine* engine, double seconds);

/* Stops; the closed callback gets a cookie other than 0 at once. */
TMG_API int32_t TMG_CALL tmg_close(tmg_engine* engine, int32_t cookie);

/* Volume 0 to 100 and mute (nonzero mutes), for the sound open now: both
 * are TMG_WRONG_STATE until a file with sound has opened, and every open
 * unmutes. */
TMG_API int32_t TMG_CALL tmg_set_volume(tmg_engine* engine, int32_t volume, int32_t mute);
TMG_API int32_t TMG_CALL tmg_get_volume(tmg_engine* engine, int32_t* volume);

/* A TMG_ state; the position heard now and the duration, in seconds (the
 * duration 0 until known). */
TMG_API int32_t TMG_CALL tmg_get_state(tmg_engine* engine, int32_t* state);
TMG_API int32_t TMG_CALL tmg_get_times(tmg_engine* engine, double* position, double* duration);

/* A 160 x 120 24-bit BMP file image of an early picture: on TMG_OK *data
 * points into the library's one buffer, valid until the next thumbnail
 * call from any thread, and *size is its length. Never free it. The source
 * is only read and stays the caller's (release is not called). */
TMG_API int32_t TMG_CALL tmg_thumbnail_file(const char* path, const uint8_t** data, int32_t* size);
TMG_API int32_t TMG_CALL tmg_thumbnail_source(const tmg_source* source, void* user, const uint8_t** data,
                                              int32_t* size);

#ifdef __cplusplus
}
#endif

#endif
