#pragma once
// Keys typed on the terminal while playing without a window. While an object
// lives, the terminal neither echoes nor waits for a whole line; the
// destructor puts back the settings it found, and so does the player's exit
// on a signal, so the terminal is never left changed.
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "session.h"

class TerminalKeys {
public:
    // Does nothing unless standard input is a terminal and the player runs in
    // its foreground.
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // The actions typed since the last call, waiting up to waitMs for one.
    std::vector<Action> Read(int waitMs);

private:
    std::optional<termios> m_saved;
};

// The actions in bytes typed on a terminal: space, the arrows, Page Up and
// Down, Home, m, 0 and 9, <, Enter or >, q; the rest is ignored.
std::vector<Action> ActionsIn(const std::string& typed);
