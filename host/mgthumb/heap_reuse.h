#pragma once
// Thumbnails made one after another each allocate and free the same few
// megabytes. Left to itself, glibc gives the top of its heap back to the
// kernel after each and faults it in again for the next: two workers over
// 1,000 small files took 467,000 page faults instead of 8,000, and seconds
// of system time. This keeps freed memory for reuse.
void KeepFreedMemory();
