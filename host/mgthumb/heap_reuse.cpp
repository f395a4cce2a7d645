#include "heap_reuse.h"

#include <malloc.h>

void KeepFreedMemory() {
    // glibc's largest mmap threshold on 64 bits, above the pictures of
    // videos up to 4K; set, the thresholds no longer move by themselves.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
