/* Preloaded into ffplay: logs the monotonic time of every picture it
 * presents and the brightness of the picture's centre, to the file named by
 * LIPSYNC_PRESENT_LOG ("seconds luma" per line). Planar pictures arrive
 * through SDL_UpdateYUVTexture, packed 32-bit ones through SDL_UpdateTexture
 * or written between SDL_LockTexture and SDL_UnlockTexture. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int g_luma = -1;
static FILE* g_log;

int SDL_UpdateYUVTexture(SDL_Texture* texture, const SDL_Rect* rect, const Uint8* y, int ypitch, const Uint8* u,
                         int upitch, const Uint8* v, int vpitch) {
    static int (*next)(SDL_Texture*, const SDL_Rect*, const Uint8*, int, const Uint8*, int, const Uint8*, int);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "SDL_UpdateYUVTexture");
    int w = 0, h = 0;
    if (rect) {
        w = rect->w;
        h = rect->h;
    } else {
        SDL_QueryTexture(texture, NULL, NULL, &w, &h);
    }
    if (y && w > 0 && h > 0) g_luma = y[(h / 2) * ypitch + w / 2];
    return next(texture, rect, y, ypitch, u, upitch, v, vpitch);
}

/* The green byte of the centre of a 32-bit picture. */
static void Packed(SDL_Texture* texture, const void* pixels, int pitch) {
    int w = 0, h = 0;
    Uint32 format = 0;
    SDL_QueryTexture(texture, &format, NULL, &w, &h);
    if (pixels && SDL_BYTESPERPIXEL(format) == 4 && w > 0 && h > 0)
        g_luma = ((const Uint8*)pixels)[(h / 2) * pitch + (w / 2) * 4 + 1];
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    static int (*next)(SDL_Texture*, const SDL_Rect*, const void*, int);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "SDL_UpdateTexture");
    if (!rect) Packed(texture, pixels, pitch);
    return next(texture, rect, pixels, pitch);
}

static void* g_locked;
static int g_lockedPitch;

int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch) {
    static int (*next)(SDL_Texture*, const SDL_Rect*, void**, int*);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "SDL_LockTexture");
    const int r = next(texture, rect, pixels, pitch);
    g_locked = r == 0 && pixels ? *pixels : NULL;
    g_lockedPitch = r == 0 && pitch ? *pitch : 0;
    return r;
}

void SDL_UnlockTexture(SDL_Texture* texture) {
    static void (*next)(SDL_Texture*);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "SDL_UnlockTexture");
    Packed(texture, g_locked, g_lockedPitch);
    g_locked = NULL;
    next(texture);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*next)(SDL_Renderer*);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "SDL_RenderPresent");
    next(renderer);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!g_log) {
        const char* path = getenv("LIPSYNC_PRESENT_LOG");
        g_log = path ? fopen(path, "w") : NULL;
    }
    if (g_log) {
        fprintf(g_log, "%.6f %d\n", now.tv_sec + now.tv_nsec / 1e9, g_luma);
        fflush(g_log);
    }
}
