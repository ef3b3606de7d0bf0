// How the result list orders the texts it shows when a search of several sources is sorted by a column: the
// sizes, dates and counts both kinds of source write, read back as numbers. Pure functions over UTF-8 cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lunvek {

// Bytes of a size as list_size_text and the demo site write it ("5.25 GB", "512 B", "700.0 MB"): a decimal
// number, optional spaces, a 1024-based unit from B to EB in any letter case. Nothing for any other text.
std::optional<double> list_size_bytes(std::string_view text);

// "2013-11-14" as 20131114000000, and with a time ("2013-11-14 08:30" or "2013-11-14 08:30:15") as
// 20131114083015, so keys order as the moments do. Nothing for any other text or an impossible date.
std::optional<std::int64_t> list_date_key(std::string_view text);

// A count written in decimal digits only ("42"); nothing for "", a sign, a fraction or an overflow.
std::optional<std::int64_t> list_count(std::string_view text);

}  // namespace lunvek
