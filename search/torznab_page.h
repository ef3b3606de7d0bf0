// One page of a Torznab indexer's search: the address that asks for it and what its answer holds, as plain
// data. Pure functions, no network; the source's fetch loop, the tests and the fuzz targets share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/builtin_page.h"
#include "text/text.h"

namespace lunvek {

// Items asked for per request.
inline constexpr int torznab_page_limit = 100;

// The largest answer read: a hundred items take about 100 KB, so this is room for any honest page.
inline constexpr std::size_t torznab_max_answer_bytes = std::size_t{8} << 20;
// The most tags ("<") an answer may hold. The parsed tree costs about 64 bytes a node, and text between tags
// is a node of its own: 8 MiB of tiny elements would build a tree of 300 MB. An honest page of a hundred items
// holds a few thousand tags.
inline constexpr std::size_t torznab_max_tags = std::size_t{1} << 17;

// How a page (or a whole source) ended. Everything but `ok` is a failure the user sees as one short word.
enum class TorznabStatus {
    ok,
    unreachable,    // no HTTP response at all
    http_error,     // a status outside 2xx without a Torznab error in the body
    too_large,      // more than torznab_max_answer_bytes, or more than torznab_max_tags tags
    malformed,      // not well-formed XML (a truncated answer included)
    not_torznab,    // well-formed, but neither an RSS channel nor an error element
    key_refused,    // error codes 100 to 102
    limit_reached,  // error codes 500 and 501
    indexer_error,  // any other error code
    timed_out,      // the source's time ran out, or the answer stalled
    cut_short,      // the answer broke off before its end (the connection closed or failed in its middle)
    rate_limited,   // 429 or 503 with a wait that does not fit in the time left, or limited again after it
    stopped,        // given up: nobody listens any more
};

// One item as the indexer sent it. UTF-8, as in the document.
struct TorznabItem {
    std::string title;
    std::string guid;
    std::string date;  // pubDate, else the publishdate attribute, as written
    std::optional<std::uint64_t> size;
    std::optional<int> files;
    std::optional<int> grabs;  // times the indexer's download was taken
    std::string magnet_url;    // a magnet in <link> or <enclosure> when the magneturl attribute gives none
    std::string info_hash;
    // The download link: the enclosure's url, else the <link> element's text, when it is an http or https
    // address. It points at the indexer and usually carries its API key.
    std::string link;
    std::vector<std::string> trackers;
    std::optional<int> seeders;
    std::optional<int> peers;
};

struct TorznabPage {
    TorznabStatus status = TorznabStatus::ok;
    int error_code = 0;        // the error element's code
    std::string error_detail;  // UTF-8: its description
    std::vector<TorznabItem> items;
    std::optional<std::int64_t> total;  // from the response element, when the indexer gives it
};

// A list row of one item, and what the list shows beside the six columns.
struct TorznabRow {
    ResultRow row;
    std::optional<int> seeders;
    std::optional<int> peers;
    std::optional<int> grabs;
    std::string download_link;  // UTF-8: the item's link, for a magnet fetched when the row has none
};

// `url` as configured, with or without its final "api" and trailing slash, becomes ".../api?t=search&q=..."
// with the keyword's UTF-8 form percent-encoded, limit, offset and the apikey when not empty.
Text torznab_address(const std::string& url, const std::string& apikey, const Text& keyword, int offset);

// The same indexer's capabilities: ".../api?t=caps" with the apikey when not empty.
Text torznab_caps_address(const std::string& url, const std::string& apikey);

// A capabilities answer read: ok for a caps element, the error element's status and description for an
// error, not_torznab or malformed for anything else. No items.
TorznabPage parse_torznab_caps(std::string_view document);

// The answer document read. Never throws; a document that is not a Torznab answer gives a failure status.
TorznabPage parse_torznab_page(std::string_view document);

TorznabRow torznab_row(const TorznabItem& item);

// "2013-11-14" from an RFC 822 date in any zone or an ISO 8601 one; "" when it is neither.
std::string torznab_list_date(std::string_view date);

// The size as the list shows it: "5.25 GB", "512 B".
std::string list_size_text(std::uint64_t bytes);

// The short UTF-8 word shown for a status ("API key refused", "HTTP 500" with `http_status`, "rate limited,
// retry after 120 s" with `retry_after` in seconds).
std::string torznab_status_word(TorznabStatus status, int http_status = 0, int retry_after = 0);

}  // namespace lunvek
