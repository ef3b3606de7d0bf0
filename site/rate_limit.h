// The site's optional rate limit (--rate-limit N/s), for tests of clients that must back off on status 429.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace lunvek::site {

// "N/s" with N a positive decimal integer (at most 1,000,000,000); no value for anything else.
[[nodiscard]] std::optional<int> parse_rate_limit(std::string_view text);

// A sliding window of one second over the requests admitted: a request arriving when `per_second` requests
// were admitted in the second before it is refused, and a refused request does not count. Safe to call from
// the server's worker threads at once.
class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimit(int per_second) : per_second_(per_second) {}
    // Whether a request arriving at `now` is answered normally; times must not go back between calls.
    [[nodiscard]] bool admit(Clock::time_point now);

  private:
    std::mutex mutex_;
    int per_second_;
    std::deque<Clock::time_point> admitted_;  // within the last second, oldest first
};

}  // namespace lunvek::site
