/*
 * Commands wait in a list under one lock: posting adds at the back and Take removes from the
 * front, so they run in order. Post first offers each command to Merge, which may overwrite the
 * newest entry instead of adding one. Either way the wake is signalled.
 */
#include "engine/command_queue.h"

#include <new>

namespace {

bool ChangesState(const GraphAction& action) {
    return std::holds_alternative<PlayCommand>(action) || std::holds_alternative<PauseCommand>(action) ||
           std::holds_alternative<StopCommand>(action);
}

}  // namespace

// Commands that never ran go; an open's gives its source back.
CommandQueue::~CommandQueue() = default;

int CommandQueue::Post(std::unique_ptr<GraphCommand>& command, From from) {
    if (!command) return -1;
    ScopedLock lock(&m_lock);
    if (!Merge(command)) {
        // Checked only after merging fails, so a full queue ending in a seek still accepts another
        // seek.
        if (from == From::Host && m_commands.size() >= kMaxCommands) return -1;
        try {
            // The list's push_back either takes the command or leaves it alone.
            m_commands.push_back(std::move(command));
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    const int length = static_cast<int>(m_commands.size());
    m_wake.Signal();
    return length;
}

// A failed allocation leaves command null, which the other Post answers with -1. A refused command
// is destroyed here, releasing an open's source.
int CommandQueue::Post(IMediaGraphCallback* callback, GraphAction action, From from) {
    std::unique_ptr<GraphCommand> command(new (std::nothrow) GraphCommand{callback, std::move(action)});
    return Post(command, from);
}

// Compares with the last entry only, so order across kinds survives: seek 10, seek 20, play, pause
// becomes seek 20, pause, while seek, play, seek stays three.
bool CommandQueue::Merge(std::unique_ptr<GraphCommand>& command) {
    if (m_commands.empty()) return false;
    GraphCommand& last = *m_commands.back();
    const bool seeks = std::holds_alternative<SeekCommand>(command->action) &&
                       std::holds_alternative<SeekCommand>(last.action);
    if (!seeks && !(ChangesState(command->action) && ChangesState(last.action))) return false;
    last.action = std::move(command->action);
    command.reset();
    return true;
}

std::unique_ptr<GraphCommand> CommandQueue::Take() {
    ScopedLock lock(&m_lock);
    if (m_commands.empty()) return nullptr;
    std::unique_ptr<GraphCommand> first = std::move(m_commands.front());
    m_commands.pop_front();
    return first;
}

bool CommandQueue::Empty() {
    ScopedLock lock(&m_lock);
    return m_commands.empty();
}
