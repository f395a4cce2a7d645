#pragma once
// Standard error sent to /dev/null for as long as the object lives: while
// SDL tries one driver after another, the libraries behind them print their
// own complaints (ALSA, Wayland's "XDG_RUNTIME_DIR" line), which a program
// sums up in one line of its own instead.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    const int m_saved;
};
