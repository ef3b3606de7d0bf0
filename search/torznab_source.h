// Fetching one Torznab source: its pages in order, each page's rows handed on as soon as it is read, and one
// outcome for the whole source. Runs on the calling thread (a search worker in the program).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "search/torznab_page.h"
#include "text/text.h"

namespace lunvek {

// Requests made for one source and one keyword at most.
inline constexpr int torznab_max_requests = 5;

struct TorznabSource {
    std::string name;    // UTF-8, as the user named it
    std::string url;     // as the indexer shows it, with or without its final "api"
    std::string apikey;  // "" sends none
};

struct TorznabOutcome {
    TorznabStatus status = TorznabStatus::ok;
    int http_status = 0;       // the last answer's status code; 0 without an answer
    std::string error_detail;  // UTF-8: an error element's description
    int rows = 0;              // rows handed on, failed pages' excluded
    int requests = 0;

    // The short word the user sees for the source.
    [[nodiscard]] std::string word() const { return torznab_status_word(status, http_status); }
};

// Receives the rows of one page, in page order, before the next page is asked for; false stops the fetch
// (nobody is listening any more).
using TorznabPageRows = std::function<bool(const std::vector<TorznabRow>& rows)>;

// Pages from offset 0 until a page holds fewer items than asked, the indexer's total is reached, an item's
// guid comes again (an indexer that ignores the offset), or torznab_max_requests pages were asked for. A
// failure on a later page keeps the rows already handed on and ends the fetch with that failure.
TorznabOutcome fetch_torznab(const TorznabSource& source, const Text& keyword, const TorznabPageRows& on_rows);

// What trying a source out found: its capabilities first, then one search of its pages.
struct TorznabCheck {
    TorznabOutcome caps;    // status ok when the indexer described itself
    TorznabOutcome search;  // not made (requests 0) when the capabilities request failed
    Text first_title;       // the first row's name, as the list shows it; "" when there is none
};

// Asks for the source's capabilities, then searches `keyword` as a search would (all its pages).
TorznabCheck check_torznab(const TorznabSource& source, const Text& keyword);

}  // namespace lunvek
