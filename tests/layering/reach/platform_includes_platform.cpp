// Compiled with the platform library's include folders only: its own header
// is found, so a refusal of the engine's means the folders, not the command.
#include "platform/clock.h"
