#include "text/trace.h"

#include <atomic>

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

}  // namespace lunvek
