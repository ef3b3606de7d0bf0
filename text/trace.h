// The developer trace: a line about a failure the program otherwise keeps quiet about (a request that failed,
// a page without the markers looked for, a conversion that substituted characters, an expression stopped by
// its work limit). The layers know nothing of logging: the program installs a sink at start, and without one
// every call is a no-op. Messages are UTF-8 developer text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lunvek {

using TraceSink = void (*)(std::string_view message);

// Any thread, any time; nullptr removes the sink. The sink may be called from several threads at once.
void set_trace_sink(TraceSink sink);

// Cheap: check it before building a message. False without a sink and inside a QuietTrace.
bool trace_enabled();

void trace(std::string_view message);

// While one lives, the trace is off on its thread: for code that feeds bad input on purpose (probing how the
// converter treats it), whose substitutions are no news.
class QuietTrace {
  public:
    QuietTrace();
    ~QuietTrace();
    QuietTrace(const QuietTrace&) = delete;
    QuietTrace& operator=(const QuietTrace&) = delete;
};

// Bytes of unknown or code page 936 encoding (a page, an address) made fit for a message: printable ASCII
// as it is, every other byte as \xNN, at most `limit` bytes of the input, "..." when cut.
std::string trace_bytes(std::string_view bytes, std::size_t limit = 120);

// An address with its userinfo (user:password@, or a lone user name, which may be a token) replaced by "***@"
// and the value of every query parameter whose name, in any case, holds "apikey", "api_key", "passkey" or
// "token" replaced by "***": indexers put their keys in search and download addresses, and a key must never
// reach a trace or the window. Everything else stays as it is; a text without "scheme://" has no userinfo.
std::string without_secrets(std::string_view address);

}  // namespace lunvek
