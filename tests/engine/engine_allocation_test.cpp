// CreateMediaGraph when memory runs out: every allocation the engine makes
// with operator new is failed in turn. A failure gives null and nothing
// else: no exception reaches the host, nothing is leaked (LeakSanitizer
// checks that under asan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/shared_library.h"

namespace {

// 0: no failures; n > 0: the nth allocation from now on fails.
std::atomic<long> g_failCountdown{0};
std::atomic<bool> g_failed{false};

void* Allocate(std::size_t size) {
    if (g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) {
        g_failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every form of new above takes its memory from malloc, so free is the
// matching release; GCC cannot see that through the replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(CreateMediaGraph, EachFailedAllocationGivesNullAndNoException) {
    const MediaGraphLibrary& library = Library();
    bool completed = false;
    for (long nth = 1; nth <= 1000 && !completed; ++nth) {
        g_failed = false;
        g_failCountdown = nth;
        IMediaGraph* graph = nullptr;
        bool threw = false;
        try {
            graph = library.CreateMediaGraph();
        } catch (...) {
            threw = true;
        }
        g_failCountdown = 0;
        EXPECT_FALSE(threw) << "an exception left CreateMediaGraph at allocation " << nth;
        if (g_failed) {
            EXPECT_EQ(graph, nullptr) << "allocation " << nth << " failed";
        } else {
            completed = true;
            EXPECT_NE(graph, nullptr);
        }
        if (graph) graph->Release();
    }
    EXPECT_TRUE(completed) << "the engine made more than 1000 allocations";
}

}  // namespace
