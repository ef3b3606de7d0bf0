// What a caller reads out of a response header block (HttpRequestOptions::response_headers): the status and
// how long the server asks to be left alone. Pure functions; no request is made.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>

#include "text/text.h"

namespace lunvek {

// The status code of the block's status line ("HTTP/1.1 429 Too Many Requests" gives 429); 0 when the block
// holds no status line (no response, or a block too large to report).
[[nodiscard]] int response_status(const Text& headers);

// The wait a "Retry-After" header asks for, as seconds or as an HTTP date counted from `now`; a date already
// past asks for none. Nothing without the header or with a value that is neither.
[[nodiscard]] std::optional<std::chrono::seconds> retry_after(const Text& headers, std::time_t now);

}  // namespace lunvek
