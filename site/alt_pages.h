// The alternative result markup: a table as many other index sites write it, one row per result, values in
// the forms those sites use (entity-escaped names, day.month.year dates with a time, sizes with a decimal
// comma, a magnet link in an href), a next-page link and no page count anywhere. It exists so that site
// definitions are proved against markup, forms and encodings other than the built-in ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "site/catalogue.h"
#include "site/pages.h"

namespace lunvek::site {

// The values of one result row, derived from the entry alone so that tests can predict them. The hashes are
// sample values with no swarm, so the seeders and leechers are the hash's first and second bytes (/api gives
// the same seeders, and the two together as peers), and the time of day is its third byte modulo 24 and fourth
// modulo 60.
std::string alt_date(const Entry& entry);   // "06.05.2014 13:45"; "-" when the date is unknown
std::string alt_size(std::uint64_t bytes);  // format_size with a decimal comma: "1,37 GB"
int alt_seeders(const Entry& entry);
int alt_leechers(const Entry& entry);
std::string alt_magnet(const Entry& entry);  // "magnet:?xt=urn:btih:HASH&dn=NAME", unescaped, the name percent-encoded

// `link_keyword`: the keyword as the page links carry it, already percent-encoded in the page's encoding;
// `charset`: the encoding the page declares. Both pages are UTF-8 here; the caller converts them.
std::string render_alt_results(const Catalogue& catalogue, const ResultPage& page, std::string_view link_keyword,
                               std::string_view charset);
std::string render_alt_no_results(std::string_view echo, std::string_view charset);

}  // namespace lunvek::site
