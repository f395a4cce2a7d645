#pragma once
// Refused: the library never includes the C entry that sits above it.
#include "torvane_media_graph_c.h"
