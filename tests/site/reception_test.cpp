// The server's bookkeeping without sockets: the rate limit's value and window, and the request log's line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "site/rate_limit.h"
#include "site/reception.h"

namespace lunvek::site {
namespace {

using std::chrono::milliseconds;

TEST(RateLimit, ParsesRequestsPerSecondOnly) {
    const struct {
        const char* text;
        std::optional<int> rate;
    } cases[] = {
        {"5/s", 5},
        {"1/s", 1},
        {"1000000000/s", 1000000000},
        {"0/s", std::nullopt},
        {"5", std::nullopt},
        {"5/m", std::nullopt},
        {"abc", std::nullopt},
        {"/s", std::nullopt},
        {"-5/s", std::nullopt},
        {"+5/s", std::nullopt},
        {" 5/s", std::nullopt},
        {"5/s ", std::nullopt},
        {"5/S", std::nullopt},
        {"5/s/s", std::nullopt},
        {"1000000001/s", std::nullopt},
        {"99999999999/s", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_rate_limit(c.text), c.rate) << '"' << c.text << '"';
    }
}

// Arrival times in ms from a start, and whether each is admitted, for a limit of 3 a second. Refused requests
// take no place in the window (30 and 500 would otherwise keep 1000 and 1010 out); a request exactly a second
// after an admitted one no longer sees it (1000, 2000).
TEST(RateLimit, SlidesAOneSecondWindowOverAdmittedRequestsOnly) {
    const struct {
        int at_ms;
        bool admitted;
    } arrivals[] = {
        {0, true},     {10, true},   {20, true},   {30, false},   {500, false},  {999, false}, {1000, true},
        {1005, false}, {1010, true}, {1020, true}, {1500, false}, {1999, false}, {2000, true}, {2005, false},
    };
    RateLimit limit(3);
    const RateLimit::Clock::time_point start{};
    for (const auto& a : arrivals) {
        EXPECT_EQ(limit.admit(start + milliseconds(a.at_ms)), a.admitted) << "at " << a.at_ms << " ms";
    }
}

TEST(RequestLogLine, GivesTargetArrivalServingAndRefusal) {
    using std::chrono::nanoseconds;
    const struct {
        const char* target;
        nanoseconds since_start;
        int serving;
        bool limited;
        const char* line;
    } cases[] = {
        {"/search?keyword=a&p=2", nanoseconds(12'345'678), 1, false, "/search?keyword=a&p=2\t+12.345ms\tserving=1"},
        {"/", nanoseconds(0), 4, true, "/\t+0.000ms\tserving=4\tlimited"},
        {"/x", std::chrono::seconds(3723) + std::chrono::microseconds(5), 12, false, "/x\t+3723000.005ms\tserving=12"},
        {"/a\tb\r\nc", nanoseconds(999), 2, false, "/a b  c\t+0.000ms\tserving=2"},  // one line, four fields
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request_log_line(c.target, c.since_start, c.serving, c.limited), c.line) << c.line;
    }
}

}  // namespace
}  // namespace lunvek::site
