// What a caller reads out of a response header block (HttpRequestOptions::response_headers): the status and
// how long the server asks to be left alone. Pure functions; no request is made.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "text/text.h"

namespace lunvek {

// The status code of the block's status line ("HTTP/1.1 429 Too Many Requests" gives 429); 0 when the block
// holds no status line (no response, or a block too large to report).
[[nodiscard]] int response_status(const Text& headers);

// The wait a "Retry-After" header asks for, as seconds or as an HTTP date counted from `now`; a date already
// past asks for none. Nothing without the header or with a value that is neither.
[[nodiscard]] std::optional<std::chrono::seconds> retry_after(const Text& headers, std::time_t now);

// The value of the block's "Location" header, its name in any case (HTTP/2 sends names in lower case); the last
// one when there are several. Nothing without one.
[[nodiscard]] std::optional<std::string> response_location(const Text& headers);

// A redirect's target read against the address that answered, as a browser reads it: an absolute address as
// it is, a relative one ("/x", "x", "../x", "?q", "//host/x") joined to `base`, dot segments resolved. ""
// when either does not parse (a scheme libcurl does not know included). Both must be ASCII.
[[nodiscard]] std::string resolve_location(const std::string& base, const std::string& location);

}  // namespace lunvek
