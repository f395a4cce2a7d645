#pragma once
// One request from an interface operation to the graph thread.
#include <cstdint>
#include <memory>
#include <variant>

#include "api/media_graph_callback.h"

// A source the engine holds one reference of, given back by Release.
struct ReleaseSource {
    void operator()(IMediaSource* source) const { source->Release(); }
};
using SourceRef = std::unique_ptr<IMediaSource, ReleaseSource>;

struct OpenCommand {
    SourceRef source;  // an open that never runs gives it back with the command
};
struct PlayCommand {};
struct PauseCommand {};
struct SeekCommand {
    int64_t seconds;  // whole seconds, 0 or more
};
struct StopCommand {};

using GraphAction = std::variant<OpenCommand, PlayCommand, PauseCommand, SeekCommand, StopCommand>;

struct GraphCommand {
    IMediaGraphCallback* pCallback;  // not owned; only an open reports to it
    GraphAction action;
};
