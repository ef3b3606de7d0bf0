#include "text/trace.h"

#include <atomic>
#include <optional>
#include <utility>

namespace lunvek {

namespace {

std::atomic<TraceSink> installed_sink{nullptr};
thread_local int quiet_depth = 0;

}  // namespace

QuietTrace::QuietTrace() {
    ++quiet_depth;
}

QuietTrace::~QuietTrace() {
    --quiet_depth;
}

void set_trace_sink(TraceSink sink) {
    installed_sink.store(sink, std::memory_order_release);
}

bool trace_enabled() {
    return installed_sink.load(std::memory_order_relaxed) != nullptr && quiet_depth == 0;
}

void trace(std::string_view message) {
    if (quiet_depth != 0) {
        return;
    }
    if (const TraceSink sink = installed_sink.load(std::memory_order_acquire)) {
        sink(message);
    }
}

std::string trace_bytes(std::string_view bytes, std::size_t limit) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    const std::string_view shown = bytes.substr(0, limit);
    out.reserve(shown.size() + 8);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    if (shown.size() < bytes.size()) {
        out += "...";
    }
    return out;
}

namespace {

bool names_a_secret(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const std::string_view secret : {"apikey", "api_key", "passkey", "token"}) {
        if (lower.find(secret) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Where the userinfo of "scheme://userinfo@host" begins and ends (at its "@"); nothing when there is none.
// Without "://" the text is taken for no address at all: a name like "me@home" has no credentials. A text
// that only holds an address further on (a name written around one) has it found all the same.
std::optional<std::pair<std::size_t, std::size_t>> userinfo_span(std::string_view address) {
    const std::size_t separator = address.find("://");
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = separator + 3;
    const std::string_view authority = address.substr(begin, address.find_first_of("/?#", begin) - begin);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    return std::pair{begin, begin + at};
}

}  // namespace

std::string without_secrets(std::string_view address) {
    std::string out;
    if (const auto userinfo = userinfo_span(address)) {
        out = std::string(address.substr(0, userinfo->first)) + "***";
        address.remove_prefix(userinfo->second);
    }
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos) {
        return out + std::string(address);
    }
    const std::size_t fragment = address.find('#', question);
    const std::size_t query_end = fragment == std::string_view::npos ? address.size() : fragment;
    out += address.substr(0, question + 1);
    std::size_t at = question + 1;
    while (at <= query_end) {
        std::size_t end = address.find_first_of("&;", at);
        if (end == std::string_view::npos || end > query_end) {
            end = query_end;
        }
        const std::string_view pair = address.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && equals + 1 < pair.size() && names_a_secret(pair.substr(0, equals))) {
            out += pair.substr(0, equals + 1);
            out += "***";
        } else {
            out += pair;
        }
        if (end == query_end) {
            break;
        }
        out += address[end];
        at = end + 1;
    }
    out += address.substr(query_end);
    return out;
}

}  // namespace lunvek
