// Fetching one Torznab source: its pages in order, each page's rows handed on as soon as it is read, and one
// outcome for the whole source. Runs on the calling thread (a search worker in the program).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "search/source.h"
#include "search/torznab_page.h"
#include "text/text.h"

namespace lunvek {

// Requests made for one source and one keyword at most, a repeated one included.
inline constexpr int torznab_max_requests = 5;

// How long one source's whole search may take when the source names no time of its own: 30 s. The program
// keeps it; tests shorten it for sources they cannot name a time for (a window's sources file).
std::chrono::milliseconds torznab_default_timeout();
void set_torznab_default_timeout(std::chrono::milliseconds timeout);

// Where and how to ask one indexer: what a [[torznab]] table of the sources file (TorznabSourceConfig) becomes
// once it is enabled, and what the sources dialog tries out.
struct TorznabIndexer {
    std::string name;    // UTF-8, as the user named it
    std::string url;     // as the indexer shows it, with or without its final "api"
    std::string apikey;  // "" sends none
    // Every page and every wait of one search (or of one check) together end by then.
    std::chrono::milliseconds timeout = torznab_default_timeout();
};

struct TorznabOutcome {
    TorznabStatus status = TorznabStatus::ok;
    int http_status = 0;       // the last answer's status code; 0 without an answer
    std::string error_detail;  // UTF-8: an error element's description
    int rows = 0;              // rows handed on, failed pages' excluded
    int requests = 0;
    int retry_after = 0;  // seconds a rate-limited indexer asked to be left alone; 0 when it did not

    // The short word the user sees for the source.
    [[nodiscard]] std::string word() const { return torznab_status_word(status, http_status, retry_after); }
};

// Receives the rows of one page, in page order, before the next page is asked for; false stops the fetch
// (nobody is listening any more).
using TorznabPageRows = std::function<bool(const std::vector<TorznabRow>& rows)>;

// Pages from offset 0 until a page holds fewer items than asked, the indexer's total is reached, an item's
// guid comes again (an indexer that ignores the offset), or torznab_max_requests requests were made. A
// failure on a later page keeps the rows already handed on and ends the fetch with that failure. An indexer
// that answers 429 or 503 with a Retry-After is asked once more after that wait when the wait ends within
// the source's timeout. Once `cancel` is set (by any thread) the fetch ends at once, stopped.
TorznabOutcome fetch_torznab(const TorznabIndexer& source, const Text& keyword, const TorznabPageRows& on_rows,
                             const std::atomic<bool>* cancel = nullptr);

// What trying a source out found: its capabilities first, then one search of its pages.
struct TorznabCheck {
    TorznabOutcome caps;    // status ok when the indexer described itself
    TorznabOutcome search;  // not made (requests 0) when the capabilities request failed
    Text first_title;       // the first row's name, as the list shows it; "" when there is none
};

// Asks for the source's capabilities, then searches `keyword` as a search would (all its pages), both within
// the one timeout of the source.
TorznabCheck check_torznab(const TorznabIndexer& source, const Text& keyword,
                           const std::atomic<bool>* cancel = nullptr);

// A Torznab indexer as one source of a search: every page of its answer for the keyword the search started with.
class TorznabSource final : public Source {
  public:
    explicit TorznabSource(TorznabIndexer indexer) : indexer_(std::move(indexer)) {}

    [[nodiscard]] const std::string& name() const override { return indexer_.name; }
    [[nodiscard]] const TorznabIndexer& indexer() const { return indexer_; }
    SourceOutcome search(const Text& keyword, SourceFeed& feed) override;

  private:
    TorznabIndexer indexer_;
};

// How a fetch's outcome reads as one source's end.
SourceOutcome source_outcome(const TorznabOutcome& outcome);

}  // namespace lunvek
