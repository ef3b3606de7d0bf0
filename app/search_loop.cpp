#include "app/search_loop.h"

#include "app/waits.h"
#include "net/http_request.h"
#include "regex/regex_object.h"

namespace lunvek {

namespace {

Text fetch_page(const Text& address) {
    return page_text(http_request(address, 0));
}

}  // namespace

void run_search(const std::string& base, SearchSink& sink) {
    RegexObject name_expression;
    RegexObject detail_expression;
    std::optional<Text> keyword = sink.keyword();
    if (!keyword) {
        return;
    }
    Text page = fetch_page(search_address(base, *keyword));
    if (Text echo = no_results_echo(page); !echo.empty()) {
        sink.no_results(echo);
        return;
    }
    sink.clear_rows();

    const int pages = result_page_count(page);
    int rows_added = 0;
    for (int p = 1; p <= pages; ++p) {
        process_pending_input();
        // Read again for every page: an edited keyword applies to the pages not yet requested.
        keyword = sink.keyword();
        if (!keyword) {
            return;  // nobody would see the rest
        }
        page = fetch_page(search_address(base, *keyword, p));
        name_expression.create(name_expression_pattern, page);
        detail_expression.create(detail_expression_pattern, page);
        const int matches = name_expression.match_count();
        for (int j = 1; j <= matches; ++j) {
            process_pending_input();
            sink.add_row(result_row(name_expression, detail_expression, j, base));
            ++rows_added;
        }
    }
    sink.finished(rows_added);
}

}  // namespace lunvek
