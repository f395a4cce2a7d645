#pragma once
// Ctrl-C and the other terminating signals, in a window or on a terminal:
// the handlers only note the signal, so the player's loops end normally,
// put the terminal back and exit with 128 plus its number.

// Takes the signals over from SDL, which would turn them into a quit; call
// it before SDL starts.
void CatchInterrupts();
// The signal that came, or 0.
int InterruptSignal();
