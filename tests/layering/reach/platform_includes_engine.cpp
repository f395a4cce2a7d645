// Compiled with the platform library's include folders only: the engine's
// header must not be found.
#include "engine/media_graph.h"
