// The preview buffer's allocation failing. A binary of its own: the buffer is
// allocated once per process, and this one replaces the array allocation
// functions so that the 1 MiB request can be refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "support/memory_source.h"
#include "support/test_media.h"
#include "torvane_media_graph.h"

namespace {

constexpr std::size_t kPreviewBufferBytes = 1048576;
std::atomic<bool> g_refuseBuffer{false};
std::atomic<int> g_refused{0};

void* Allocate(std::size_t size) {
    if (g_refuseBuffer && size == kPreviewBufferBytes) {
        ++g_refused;
        return nullptr;
    }
    return std::malloc(size ? size : 1);
}

}  // namespace

// Every array form goes through malloc and free, so that what one allocates
// the other may release.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(PreviewBuffer, FailedAllocationGivesMinusOneUntilItSucceeds) {
    const std::string video = MediaPath("preview_halves_854x480.mp4");
    uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
    int size = -77;

    g_refuseBuffer = true;
    EXPECT_EQ(GetPreviewDataWithFile(video.c_str(), &data, &size), kPreviewNoInput);
    MemorySource source(video);
    EXPECT_EQ(GatherPreviewBmpData(&source, &data, &size), kPreviewNoInput);
    EXPECT_EQ(g_refused, 2) << "each call tries to allocate it";
    EXPECT_EQ(data, reinterpret_cast<uint8_t*>(0x1));
    EXPECT_EQ(size, -77);
    EXPECT_EQ(source.ReadCalls(), 0) << "nothing is read without a buffer";

    g_refuseBuffer = false;
    EXPECT_EQ(GetPreviewDataWithFile(video.c_str(), &data, &size), 0);
    EXPECT_EQ(size, 57654);
}

}  // namespace
