#pragma once
// The worker side of mgthumb -j: a copy of the program that makes the
// thumbnails of the jobs it receives, one at a time, and answers each with
// its outcome.

// The argument that starts mgthumb as a worker, its socket to the process
// that hands out the jobs on standard input and output.
inline constexpr char kWorkerArgument[] = "--worker";

// Until the jobs end; 0 then, 1 when the answers can no longer be sent.
int RunWorker();
