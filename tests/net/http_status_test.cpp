// The status and the Retry-After wait read out of a response header block, as a caller gets it.
#include "net/http_status.h"

#include <gtest/gtest.h>

#include <optional>

namespace lunvek {
namespace {

// The expectations accept a status only as a three-digit code right after the version on the first
// line; two or four digits, a status line that is not first, or a version with no code all give 0,
// as does an empty or blank block.
TEST(HttpStatus, StatusOfTheStatusLine) {
    const struct {
        const char* headers;
        int status;
    } cases[] = {
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 1\r\n", 429},
        {"HTTP/2 503\r\n", 503},
        {"HTTP/1.0 200 OK\r\n", 200},
        {"HTTP/1.1 200\r\n", 200},
        {"", 0},                                    // no response
        {"     ", 0},                               // the block did not fit its buffer
        {"HTTP/1.1 20 OK\r\n", 0},                  // two digits
        {"HTTP/1.1 2000 OK\r\n", 0},                // four
        {"Server: x\r\nHTTP/1.1 429 Late\r\n", 0},  // not the first line
        {"HTTP/1.1\r\n", 0},
    };
    for (const auto& c : cases) {
        // Tags any failure with its header block, since every case runs in this one loop.
        SCOPED_TRACE(c.headers);
        EXPECT_EQ(response_status(c.headers), c.status);
    }
}

// now is passed in, so date values give fixed waits: five seconds after now gives 5 s, one hour
// before gives 0, and a number too long for any integer is capped at 86400 s.
TEST(HttpStatus, RetryAfterAsSecondsOrAsADate) {
    // 2026-12-13 10:00:00 UTC
    constexpr std::time_t now = 1797156000;
    using std::chrono::seconds;
    // The name matches in any case and trailing spaces are ignored; nullopt stands for no usable
    // wait, whether the value is negative, a word or empty, or the name only ends in Retry-After.
    const struct {
        const char* headers;
        std::optional<seconds> wait;
    } cases[] = {
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 3\r\n", seconds(3)},
        {"HTTP/1.1 429 x\r\nretry-after:7  \r\n", seconds(7)},
        {"HTTP/1.1 503 x\r\nRetry-After: 0\r\n", seconds(0)},
        {"HTTP/1.1 503 x\r\nRetry-After: 99999999999999999999999\r\n", seconds(86400)},  // no overflow
        {"HTTP/1.1 503 x\r\nRetry-After: Sun, 13 Dec 2026 10:00:05 GMT\r\n", seconds(5)},
        {"HTTP/1.1 503 x\r\nRetry-After: Sunday, 13-Dec-26 10:01:00 GMT\r\n", seconds(60)},  // the old form
        {"HTTP/1.1 503 x\r\nRetry-After: Sun, 13 Dec 2026 09:00:00 GMT\r\n", seconds(0)},    // already past
        {"HTTP/1.1 503 x\r\nRetry-After: -5\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\nRetry-After: soon\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\nRetry-After:\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\nX-Retry-After: 5\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        EXPECT_EQ(retry_after(c.headers, now), c.wait);
    }
}

// The value is trimmed at both ends but keeps its inner space, the name matches in any case, the
// last of repeated Location headers wins, and Content-Location is not read.
TEST(HttpStatus, LocationReadAndResolvedAgainstTheAddressThatAnswered) {
    EXPECT_EQ(response_location("HTTP/2 302\r\nlocation:  /a b \r\n"), "/a b");
    EXPECT_EQ(response_location("HTTP/1.1 302 Found\r\nLocation: /1\r\nLOCATION: /2\r\n"), "/2");
    EXPECT_EQ(response_location("HTTP/1.1 302 Found\r\nContent-Location: /x\r\n"), std::nullopt);

    // Relative references resolve against base: t.torrent replaces the last segment file, ../../
    // climbs past x and dl to the root, ?page=2 keeps the path and swaps the query, // keeps only
    // the scheme, and javascript: yields an empty string.
    const std::string base = "http://127.0.0.1:8080/dl/x/file?apikey=K";
    const struct {
        const char* location;
        const char* resolved;
    } cases[] = {
        {"https://other.example/t.torrent", "https://other.example/t.torrent"},
        {"/t?k=1", "http://127.0.0.1:8080/t?k=1"},
        {"t.torrent", "http://127.0.0.1:8080/dl/x/t.torrent"},
        {"../../t.torrent", "http://127.0.0.1:8080/t.torrent"},
        {"?page=2", "http://127.0.0.1:8080/dl/x/file?page=2"},
        {"//cdn.example/t", "http://cdn.example/t"},
        {"ftp://127.0.0.1/t", "ftp://127.0.0.1/t"},
        {"javascript:alert(1)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(resolve_location(base, c.location), c.resolved);
    }
}

}  // namespace
}  // namespace lunvek
