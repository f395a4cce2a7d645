#pragma once
// The commands that interface operations post for the read loop, in order.
// It holds at most kMaxCommands, and merges what needs no turn of its own:
// a seek posted right after a seek replaces it, and a play, pause or stop
// posted right after one of those replaces it, since only the last of such a
// run would show. So a storm of commands from the host costs as many turns
// as it has changes of kind, and a host that floods it faster still is told
// so (-1) instead of queueing for ever.
#include <cstddef>
#include <list>
#include <memory>

#include "base/critical_lock.h"
#include "engine/graph_command.h"
#include "engine/wake_signal.h"

class CommandQueue {
public:
    static constexpr size_t kMaxCommands = 64;

    // Each command posted signals wake, which must outlive the queue.
    explicit CommandQueue(WakeSignal& wake) : m_wake(wake) {}
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Queues command, taking it (merged, it is dropped), and returns the
    // queue's length; -1 when the queue is full or out of memory, and then
    // the command stays the caller's. The engine's own commands (the play
    // that an open posts) are not bounded: the host's flood must not undo
    // an open.
    enum class From { Host, Engine };
    int Post(std::unique_ptr<GraphCommand>& command, From from = From::Host);
    // The same for a command made here; -1 also when it cannot be made.
    int Post(IMediaGraphCallback* callback, GraphAction action, From from = From::Host);
    // The first command, taken out; null when none is queued.
    std::unique_ptr<GraphCommand> Take();
    bool Empty();

private:
    // Under m_lock: whether command took the place of the last one queued.
    bool Merge(std::unique_ptr<GraphCommand>& command);

    WakeSignal& m_wake;
    CriticalLock m_lock;
    std::list<std::unique_ptr<GraphCommand>> m_commands;
};
