#include "base/trace_debug.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

std::string Traced(const char* format, const char* arg) {
    testing::internal::CaptureStderr();
    TraceDebug(format, arg);
    return testing::internal::GetCapturedStderr();
}

TEST(TraceDebug, PrefixIsTimeWithMillisecondsAndOneBlank) {
    testing::internal::CaptureStderr();
    TraceDebug("%s:%d\n", "MediaGraph::Static_GraphThread", 292);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"([0-2][0-9]:[0-5][0-9]:[0-6][0-9]:[0-9]{3} MediaGraph::Static_GraphThread:292\n)")))
        << out;
    EXPECT_EQ(out.size(), 13u + std::string("MediaGraph::Static_GraphThread:292\n").size());
}

TEST(TraceDebug, LongMessageIsCutAt2000Characters) {
    const std::string message(3000, 'x');
    const std::string out = Traced("%s", message.c_str());
    ASSERT_EQ(out.size(), 13u + 2000u);
    EXPECT_EQ(out.substr(13), std::string(2000, 'x'));
}

TEST(TraceDebug, AddsNoLineEndOfItsOwn) {
    const std::string out = Traced("%s", "abc");
    EXPECT_EQ(out.substr(13), "abc");
}

}  // namespace
