// The page loop of one search, apart from the window: it reads the keyword, fetches the result pages and
// hands what it finds to a sink as plain data. The search worker gives it a sink that posts to the window;
// tests give it one that records.
#pragma once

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
};

// Fetches the first page from `base`, then up to its page count of numbered pages. Worker thread.
void run_search(const std::string& base, SearchSink& sink);

}  // namespace lunvek
