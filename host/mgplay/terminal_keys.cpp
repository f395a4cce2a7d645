/*
 * Switches the terminal to unbuffered, silent input and turns the bytes that arrive into actions.
 * The constructor fills m_saved only when it may change the terminal; Read and the destructor go
 * by it and leave the terminal alone otherwise. Read waits with poll, takes what is there and
 * passes it to ActionsIn.
 */
#include "terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <string_view>

TerminalKeys::TerminalKeys() {
    termios settings{};
    // A player in the background (started with &, or by timeout) leaves the
    // terminal alone: changing it from there would stop the player.
    if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    m_saved = settings;
    // Signals stay on, so Ctrl-C still interrupts.
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero, read returns at once even when nothing was typed; the waiting is left to
    // poll.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

TerminalKeys::~TerminalKeys() {
    if (m_saved) tcsetattr(STDIN_FILENO, TCSANOW, &*m_saved);
}

std::vector<Action> TerminalKeys::Read(int waitMs) {
    if (!m_saved) {
        // A poll on no descriptors is a plain sleep, so a caller's loop keeps its pace without a
        // keyboard.
        if (waitMs > 0) poll(nullptr, 0, waitMs);
        return {};
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // A timeout, an error or an interrupting signal all count as nothing typed.
    if (poll(&input, 1, waitMs) <= 0 || (input.revents & POLLIN) == 0) return {};
    char bytes[64];
    // Anything beyond 64 bytes stays in the terminal's queue for the next call.
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return {};
    return ActionsIn(std::string(bytes, static_cast<size_t>(n)));
}

std::vector<Action> ActionsIn(const std::string& typed) {
    // The escape sequences that terminals send for the keys with no letter.
    static constexpr struct {
        std::string_view bytes;
        Action action;
    } kSequences[] = {
        {"\033[A", Action::VolumeUp},    {"\033[B", Action::VolumeDown},  {"\033[C", Action::SeekForward},
        {"\033[D", Action::SeekBack},    {"\033[5~", Action::SeekForwardLong}, {"\033[6~", Action::SeekBackLong},
        {"\033[H", Action::Restart},     {"\033[1~", Action::Restart},
    };
    std::vector<Action> actions;
    const std::string_view rest(typed);
    for (size_t i = 0; i < rest.size();) {
        bool matched = false;
        for (const auto& sequence : kSequences) {
            // No sequence is a prefix of another, so the table's order does not matter. Typing
            // "\033[Cq" matches the third entry, moves i on by 3, and then reads q as Quit.
            if (rest.substr(i).starts_with(sequence.bytes)) {
                actions.push_back(sequence.action);
                i += sequence.bytes.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        switch (rest[i]) {
        case ' ': actions.push_back(Action::TogglePause); break;
        case 'm': actions.push_back(Action::Mute); break;
        case '0': actions.push_back(Action::VolumeUp); break;
        case '9': actions.push_back(Action::VolumeDown); break;
        case '\n':
        case '\r':
        case '>': actions.push_back(Action::Next); break;
        case '<': actions.push_back(Action::Previous); break;
        case 'q': actions.push_back(Action::Quit); break;
        default: break;
        }
        // One byte is passed, known or not, so the loop always moves on.
        ++i;
    }
    return actions;
}
