#include "search/search_loop.h"

#include <vector>

#include "net/http_request.h"
#include "text/encoding.h"
#include "text/trace.h"

namespace lunvek {

namespace {

Text fetch_page(const Text& address) {
    return page_text(http_request(address, 0));
}

// Developer trace: a page the search read nothing from, with the start of what it held.
void trace_page_without_markers(const Text& keyword, const Text& address, const Text& page, const std::string& what) {
    if (trace_enabled()) {
        trace("search for \"" + ansi_to_utf8(keyword) + "\": " + what + " (" + trace_bytes(address, 200) + ", " +
              std::to_string(page.size()) + " bytes: " + trace_bytes(page, 80) + ")");
    }
}

}  // namespace

SearchEnd run_search(const std::string& base, SearchSink& sink) {
    std::optional<Text> keyword = sink.keyword();
    if (!keyword) {
        return SearchEnd::stopped;
    }
    const Text first_address = search_address(base, *keyword);
    Text page = fetch_page(first_address);
    if (Text echo = no_results_echo(page); !echo.empty()) {
        sink.no_results(echo);
        return SearchEnd::no_results;
    }
    sink.clear_rows();

    const int pages = result_page_count(page);
    SearchEnd end = SearchEnd::read;
    if (pages == 0) {
        end = page.empty() ? SearchEnd::unreachable : SearchEnd::unreadable;
        trace_page_without_markers(*keyword, first_address, page,
                                   "the first page holds neither the no-results echo nor a page count");
    }
    int rows_added = 0;
    for (int p = 1; p <= pages; ++p) {
        // Read again for every page: an edited keyword applies to the pages not yet requested.
        keyword = sink.keyword();
        if (!keyword) {
            return SearchEnd::stopped;  // nobody would see the rest
        }
        const Text address = search_address(base, *keyword, p);
        page = fetch_page(address);
        const std::vector<ResultRow> rows = result_rows(page, base);
        if (rows.empty()) {
            trace_page_without_markers(
                *keyword, address, page,
                "result page " + std::to_string(p) + " of " + std::to_string(pages) + " yields no results");
        }
        for (const ResultRow& row : rows) {
            sink.add_row(row);
            ++rows_added;
        }
    }
    sink.finished(rows_added);
    return end;
}

}  // namespace lunvek
