// The first step of every request lunvek-site answers: it counts the requests being served, applies the rate
// limit and writes the request log's line, one request after the other in the order they arrive, so the
// log's times and counts never go back from one line to the next.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "site/rate_limit.h"

namespace lunvek::site {

// A line of the request log, without its line end: the target (line breaks and tabs made spaces), a tab, the
// arrival since the site started ("+12.345ms"), a tab, "serving=K" (the requests being served then, this one
// included) and, for a request refused by the rate limit, a tab and "limited".
[[nodiscard]] std::string request_log_line(std::string_view target, std::chrono::nanoseconds since_start, int serving,
                                           bool limited);

class Reception {
  public:
    using Clock = std::chrono::steady_clock;

    // `rate_limit` requests a second at most (see RateLimit); 0 for no limit.
    explicit Reception(int rate_limit);
    ~Reception();
    Reception(const Reception&) = delete;
    Reception& operator=(const Reception&) = delete;

    // Appends a line per request to the file at `path` from now on; false when it cannot be opened.
    bool open_log(const std::string& path);

    // One request from its arrival until its answer has been produced: it counts as being served while this
    // lives, so whatever the answer waits for (--delay-ms) happens inside that span.
    class Visit {
      public:
        ~Visit() { serving_.fetch_sub(1); }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;
        // Refused by the rate limit: the answer is 429.
        [[nodiscard]] bool limited() const { return limited_; }

      private:
        friend class Reception;
        Visit(std::atomic<int>& serving, bool limited) : serving_(serving), limited_(limited) {}
        std::atomic<int>& serving_;
        bool limited_;
    };

    // Called first thing for every request, from any of the server's threads. The log line is written and
    // flushed before this returns, so a client that has its answer finds its request in the file.
    [[nodiscard]] Visit arrive(std::string_view target);

  private:
    Clock::time_point started_ = Clock::now();
    std::mutex mutex_;
    std::atomic<int> serving_{0};
    std::optional<RateLimit> limit_;
    std::FILE* log_ = nullptr;
};

}  // namespace lunvek::site
