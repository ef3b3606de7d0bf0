#include "site/rate_limit.h"

namespace lunvek::site {

std::optional<int> parse_rate_limit(std::string_view text) {
    if (!text.ends_with("/s")) {
        return std::nullopt;
    }
    text.remove_suffix(2);
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 1'000'000'000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool RateLimit::admit(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // A request exactly one second after an admitted one no longer sees it.
    while (!admitted_.empty() && now - admitted_.front() >= std::chrono::seconds(1)) {
        admitted_.pop_front();
    }
    if (admitted_.size() >= static_cast<size_t>(per_second_)) {
        return false;
    }
    admitted_.push_back(now);
    return true;
}

}  // namespace lunvek::site
