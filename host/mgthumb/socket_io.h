#pragma once
// Whole sends and partial receives on a connected socket, carried on
// through interrupting signals.
#include <string>

// False once the other end has gone; never raises SIGPIPE.
bool SendAll(int socket, const std::string& bytes);

// Waits for bytes and appends those that have arrived; false at the end of
// the stream or on an error.
bool ReceiveSome(int socket, std::string* bytes);
