/* Preloaded into ffplay: logs the monotonic time of every picture it
 * presents and the brightness of the picture's centre, to the file named by
 * LIPSYNC_PRESENT_LOG ("seconds luma" per line). */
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
