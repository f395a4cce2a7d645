#pragma once
// One request from an interface operation to the graph thread.
#include <cstdint>

#include "api/media_graph_callback.h"

enum GraphCommandCode : int {
    CmdOpen = 0,   // arg: the IMediaSource pointer
    CmdPlay = 1,
    CmdPause = 2,
    CmdSeek = 3,   // arg: whole seconds, 0 or more
    CmdStop = 4,
};

struct GraphCommand {
    IMediaGraphCallback* pCallback;  // not owned; only an open reports to it
    int code;
    int64_t arg;
};
