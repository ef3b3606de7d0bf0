// The developer trace hook: off without a sink, and bytes of any encoding made safe for a UTF-8 message.
#include "text/trace.h"

#include <gtest/gtest.h>

#include "tests/trace_recorder.h"

namespace lunvek {
namespace {

TEST(Trace, ReachesTheSinkOnlyWhileOneIsInstalledAndNotQuieted) {
    EXPECT_FALSE(trace_enabled());
    trace("nobody hears this");
    {
        testing::TraceRecorder recorder;
        EXPECT_TRUE(trace_enabled());
        trace("heard");
        {
            const QuietTrace quiet;
            EXPECT_FALSE(trace_enabled());
            trace("quieted");
        }
        EXPECT_TRUE(trace_enabled());
        EXPECT_EQ(recorder.messages(), std::vector<std::string>{"heard"});
    }
    EXPECT_FALSE(trace_enabled());
}

TEST(Trace, BytesKeepPrintableAsciiAndEscapeTheRest) {
    const struct {
        std::string bytes;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {"GET /search?keyword=a%20b", 120, "GET /search?keyword=a%20b"},
        {"\xD6\xD0 \xCE\xC4", 120, "\\xD6\\xD0 \\xCE\\xC4"},  // code page 936 never reaches the log raw
        {"a\\b\r\n\t", 120, "a\\x5Cb\\x0D\\x0A\\x09"},        // a backslash is escaped too: no ambiguity
        {std::string("z\0z", 3), 120, "z\\x00z"},
        {"0123456789", 4, "0123..."},
        {"", 4, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trace_bytes(c.bytes, c.limit), c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace lunvek
