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

TEST(Trace, AddressesLoseTheirCredentialsAndTheValuesOfKeyParameters) {
    const struct {
        std::string address, shown;
    } cases[] = {
        {"http://h/api?t=search&q=x&apikey=SECRET", "http://h/api?t=search&q=x&apikey=***"},
        {"http://h/dl/x/?jackett_apikey=SECRET&path=abc&file=y", "http://h/dl/x/?jackett_apikey=***&path=abc&file=y"},
        {"https://h/1/download?ApiKey=SECRET&link=abc", "https://h/1/download?ApiKey=***&link=abc"},
        {"http://h/a?API_KEY=s1;passkey=s2&Token=s3&auth_token=s4&q=token",
         "http://h/a?API_KEY=***;passkey=***&Token=***&auth_token=***&q=token"},
        {"http://h/a?apikey=&q=1", "http://h/a?apikey=&q=1"},                           // nothing to hide
        {"http://h/a?apikey=SECRET#apikey=frag", "http://h/a?apikey=***#apikey=frag"},  // the fragment is no query
        {"http://h/apikey/SECRET", "http://h/apikey/SECRET"},  // only query parameters are known keys
        {"http://h/a?q=apikey%3DSECRET&&x", "http://h/a?q=apikey%3DSECRET&&x"},
        {"", ""},
        // The userinfo goes whole: a lone user name may itself be a token.
        {"http://user:pass@h/api", "http://***@h/api"},
        {"https://TOKEN@h:9117/api", "https://***@h:9117/api"},
        {"http://u:p@ss@h/a", "http://***@h/a"},  // the last "@" ends the userinfo
        {"http://u:p@h:1/api?t=caps&apikey=K#f", "http://***@h:1/api?t=caps&apikey=***#f"},
        {"http://[::1]:9117/api?apikey=K", "http://[::1]:9117/api?apikey=***"},
        {"http://u:p@[::1]:9117/", "http://***@[::1]:9117/"},
        {"http://@h/", "http://@h/"},
        // An "@" after the host is no userinfo, nor is one in a text that is no address.
        {"http://h/p@x/?q=a@b#c@d", "http://h/p@x/?q=a@b#c@d"},
        {"http://h#u:p@x", "http://h#u:p@x"},
        {"me@home indexer", "me@home indexer"},
        {"mine (http://u:p@h/)", "mine (http://***@h/)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(without_secrets(c.address), c.shown) << c.address;
    }
}

}  // namespace
}  // namespace lunvek
