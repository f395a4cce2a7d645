#pragma once
// The worker side of mgthumb -j: it makes the thumbnails of the jobs it
// receives on its socket, one at a time, and answers each with its outcome.

// Until the jobs end; 0 then, 1 when the answers can no longer be sent.
int RunWorker(int socket);
