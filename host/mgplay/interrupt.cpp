/*
 * Records a terminating signal in a flag for loops to poll.
 */
#include "interrupt.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

namespace {

// A type the standard lets a signal handler write.
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int number) { g_signal = number; }

}  // namespace

void CatchInterrupts() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(number, OnSignal);
}

int InterruptSignal() { return g_signal; }
