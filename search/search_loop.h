// The page loop of one search, apart from the window: it reads the keyword, fetches the result pages and
// hands what it finds to a sink as plain data. The search worker gives it a sink that posts to the window;
// tests give it one that records.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "search/search_page.h"
#include "text/text.h"

namespace lunvek {

class SearchSink {
  public:
    virtual ~SearchSink() = default;

    // The keyword (code page 936), asked for again before every page; nothing once nobody is listening.
    virtual std::optional<Text> keyword() = 0;
    // The first page found nothing; `echo` is the keyword as the page repeats it. The search then ends.
    virtual void no_results(const Text& echo) = 0;
    // The first page holds results: the rows of an earlier search go.
    virtual void clear_rows() = 0;
    // One result, in page order.
    virtual void add_row(const ResultRow& row) = 0;
    // Every page was read; `rows` results were added. Not called for a search that ended early.
    virtual void finished(int rows) = 0;
    // False once nobody would see more of this search: asked often while pages are awaited, so that a closed
    // window ends the requests in flight at once. Any thread.
    virtual bool listening() { return true; }
};

// How a search of the site ended, for a caller that asks several sources and must tell a silent site from one
// that found nothing. The sink has heard the same already.
enum class SearchEnd {
    stopped,      // nobody was listening any more
    no_results,   // the first page said it found nothing
    read,         // the first page held a page count, and every page was asked for
    unreadable,   // the first page came, but held neither marker (finished was called all the same)
    unreachable,  // the first page came back empty: no answer at all (finished was called all the same)
};

// Fetches the first page from `base`, then up to its page count of numbered pages, and hands over exactly the
// rows that asking one page at a time would: rows in page order, the keyword read before each page's turn.
// Up to `pages_in_flight` numbered pages are asked for ahead; a page asked with a keyword that is no longer
// the box's when its turn comes is dropped unread and asked again with the new one. A page answered 429 or
// 503 is asked once more after the wait the answer names (at most `longest_polite_wait`, `default_polite_wait`
// when it names none), and from then on pages are asked one at a time. Worker thread.
SearchEnd run_search(const std::string& base, SearchSink& sink);

inline constexpr int pages_in_flight = 4;
inline constexpr std::chrono::seconds longest_polite_wait{10};
inline constexpr std::chrono::seconds default_polite_wait{2};

}  // namespace lunvek
