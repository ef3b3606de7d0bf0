/*
 * Each request passes through arrive, which holds one mutex while it reads the clock, raises the
 * serving count, asks the rate limit and writes and flushes the log line, so all four happen in
 * one order across threads. The returned Visit refers to the same counter and lowers it when
 * destroyed. The destructor closes the file that open_log opened.
 */
#include "site/reception.h"

namespace lunvek::site {

std::string request_log_line(std::string_view target, std::chrono::nanoseconds since_start, int serving, bool limited) {
    std::string line;
    line.reserve(target.size() + 40);
    for (const char c : target) {
        // One request, one line; the tab separates the fields.
        line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    }
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(since_start).count();
    char fields[64];
    // Example: 12,345,678 ns since start is 12,345 µs, written "+12.345ms".
    std::snprintf(fields, sizeof fields, "\t+%lld.%03lldms\tserving=%d", micros / 1000, micros % 1000, serving);
    line += fields;
    if (limited) {
        line += "\tlimited";
    }
    return line;
}

Reception::Reception(int rate_limit) {
    if (rate_limit > 0) {
        limit_.emplace(rate_limit);
    }
}

Reception::~Reception() {
    if (log_ != nullptr) {
        std::fclose(log_);
    }
}

bool Reception::open_log(const std::string& path) {
    log_ = std::fopen(path.c_str(), "a");
    return log_ != nullptr;
}

Reception::Visit Reception::arrive(std::string_view target) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    const int serving = serving_.fetch_add(1) + 1;
    // A refused request has still been counted in serving above, and its Visit lowers the count
    // like any other.
    const bool limited = limit_ && !limit_->admit(now);
    if (log_ != nullptr) {
        const std::string line = request_log_line(target, now - started_, serving, limited);
        std::fprintf(log_, "%s\n", line.c_str());
        std::fflush(log_);
    }
    return {serving_, limited};
}

}  // namespace lunvek::site
