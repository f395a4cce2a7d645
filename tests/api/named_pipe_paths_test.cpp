// A path that names a pipe is refused at once by both exports that take a
// path, as a directory is.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/named_pipe.h"
#include "support/shared_library.h"
#include "torvane_media_graph.h"

namespace {

TEST(NamedPipePath, OpenFileRefusesItWithoutWaiting) {
    const NamedPipe pipe("pipe.mp4");
    ASSERT_TRUE(pipe.ok());
    IMediaGraph* graph = Library().CreateMediaGraph();
    ASSERT_NE(graph, nullptr);
    bool waited = false;
    EXPECT_EQ(pipe.CallBounded([&](const char* path) { return graph->OpenFile(path); }, &waited),
              kOpenFileCannotOpen);
    EXPECT_FALSE(waited) << "OpenFile waited for a writer";
    graph->Release();
}

TEST(NamedPipePath, ThumbnailRefusesItWithoutWaiting) {
    const NamedPipe pipe("pipe.mp4");
    ASSERT_TRUE(pipe.ok());
    uint8_t* data = nullptr;
    int size = 0;
    bool waited = false;
    const auto thumbnail = [&](const char* path) { return Library().GetPreviewDataWithFile(path, &data, &size); };
    EXPECT_EQ(pipe.CallBounded(thumbnail, &waited), kPreviewNotMedia);
    EXPECT_FALSE(waited) << "GetPreviewDataWithFile waited for a writer";
}

}  // namespace
