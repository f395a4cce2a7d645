#pragma once
// Thumbnails made one after another each allocate and free the same few
// megabytes. Left to itself, glibc gives the top of its heap back to the
// kernel after each and faults it in again for the next: in a worker that
// cost more time than decoding. This keeps freed memory for reuse.
void KeepFreedMemory();
