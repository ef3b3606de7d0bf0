/*
 * Reads a response header block without making a request: the status from its first line, the last
 * Location value, and the Retry-After wait. It also resolves a redirect target against a base
 * address. Retry-After and Location are found by walking CR LF-separated lines as views and
 * lowering only each line's prefix to match the name in any case. libcurl is used only to parse
 * URLs and dates.
 */
#include "net/http_status.h"

#include <curl/curl.h>

#include <algorithm>
#include <string_view>

namespace lunvek {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

int response_status(const Text& headers) {
    // The status line is the text before the first CR LF, or the whole block when there is none.
    const std::string_view line = std::string_view(headers).substr(0, headers.find("\r\n"));
    if (!line.starts_with("HTTP/")) {
        return 0;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4 || !is_digit(line[space + 1]) ||
        !is_digit(line[space + 2]) || !is_digit(line[space + 3]) ||
        (line.size() > space + 4 && line[space + 4] != ' ')) {
        return 0;
    }
    // Exactly three digits after the first space, then a space or the line's end: "HTTP/1.1 429
    // Too" gives 4*100+2*10+9 = 429, while "HTTP/2 2000" already gave 0 above.
    return (line[space + 1] - '0') * 100 + (line[space + 2] - '0') * 10 + (line[space + 3] - '0');
}

std::optional<std::string> response_location(const Text& headers) {
    constexpr std::string_view name = "location:";
    std::optional<std::string> location;
    std::string_view rest(headers);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        // Without a further CR LF this line is the last, and the loop ends after it.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (to_lower(Text(line.substr(0, name.size()))) == name) {
            // Each match overwrites the one before, so the last Location line wins.
            location = std::string(trimmed(line.substr(name.size())));
        }
    }
    return location;
}

std::string resolve_location(const std::string& base, const std::string& location) {
    std::string resolved;
    CURLU* url = curl_url();
    char* text = nullptr;
    // Setting the location on a handle that already holds base makes libcurl read a relative one
    // against it; any failed step leaves resolved "".
    if (url != nullptr && curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        resolved = text;
    }
    curl_free(text);
    curl_url_cleanup(url);
    return resolved;
}

std::optional<std::chrono::seconds> retry_after(const Text& headers, std::time_t now) {
    constexpr std::string_view name = "retry-after:";
    std::string_view rest(headers);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (to_lower(Text(line.substr(0, name.size()))) != name) {
            continue;
        }
        const std::string_view value = trimmed(line.substr(name.size()));
        // Only the first Retry-After line is read, since both branches return; digits alone are a
        // delay in seconds.
        if (!value.empty() && std::all_of(value.begin(), value.end(), is_digit)) {
            // Anything above a day is as good as a day: no caller waits that long, and no sum overflows.
            long long seconds = 0;
            for (const char c : value) {
                // Clamped at every step, so "99999999999" stops at 86400 with no overflow.
                seconds = std::min(seconds * 10 + (c - '0'), 86400LL);
            }
            return std::chrono::seconds(seconds);
        }
        const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
        if (when == -1 || value.empty()) {
            return std::nullopt;
        }
        // A date at or before now asks for no wait.
        return std::chrono::seconds(when > now ? std::min<std::time_t>(when - now, 86400) : 0);
    }
    return std::nullopt;
}

}  // namespace lunvek
