#include "platform/thread_id.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

uint32_t CurrentThreadId() {
    // Initial-exec: the library is loaded with dlopen, and its only
    // thread_local then sits in the static TLS block glibc keeps for such
    // libraries instead of a block that a thread's first call allocates
    // through __tls_get_addr. ThreadSanitizer's __tls_get_addr handler (GCC
    // 12) takes such a block at a page offset of 16 for an old glibc header
    // and reads its bounds from the 16 bytes before it: stale heap bytes
    // there named a range across most of the address space and the runtime
    // died mapping its shadow ("failed to allocate 0x1ed700005a000 bytes").
    // No thread's id is 0, so 0 means not yet read and no guard is needed.
    static thread_local uint32_t id __attribute__((tls_model("initial-exec"))) = 0;
    if (id == 0) id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

}  // namespace platform
