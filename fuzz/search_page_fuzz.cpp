// The search worker's reading of one downloaded page on arbitrary bytes, in the worker's order: body to page
// text, the no-results echo, the page count, both expressions, then every row. Each page must finish within the
// engine's work limits (libFuzzer's -timeout), and each row holds only what the page held.
#include <vector>

#include "fuzz_support.h"
#include "regex/regex_object.h"
#include "search/search_page.h"
#include "text/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek;
    static const std::string base = "http://127.0.0.1:18936";
    const Bytes body(reinterpret_cast<const char*>(data), size);

    const Text page = page_text(body);
    const Text echo = no_results_echo(page);
    FUZZ_CHECK(echo.empty() || page.find(echo) != Text::npos);
    const int pages = result_page_count(page);
    FUZZ_CHECK(pages <= max_result_pages);
    FUZZ_CHECK(page.find("totalPages:") != Text::npos || pages == 0);

    RegexObject names;
    RegexObject details;
    FUZZ_CHECK(names.create(name_expression_pattern, page));
    FUZZ_CHECK(details.create(detail_expression_pattern, page));
    const int count = names.match_count();
    FUZZ_CHECK(names.submatch_count() == (count > 0 ? 1 : 0));
    FUZZ_CHECK(details.submatch_count() == (details.match_count() > 0 ? 4 : 0));
    std::vector<ResultRow> rows;
    for (int j = 1; j <= count; ++j) {
        const ResultRow row = result_row(names, details, j, base);
        // Date, size and count are cut out of the page as they stand; a row without its detail block has none.
        for (const Text* field : {&row.created, &row.size, &row.file_count}) {
            FUZZ_CHECK(page.find(*field) != Text::npos);
        }
        if (j > details.match_count()) {
            FUZZ_CHECK(row.created.empty() && row.size.empty() && row.file_count.empty() && row.link.empty());
        }
        FUZZ_CHECK(row.link.find(base + "/hash/") == Text::npos);
        rows.push_back(row);
    }

    // The one-call form used by the tests reads the same rows.
    const std::vector<ResultRow> again = result_rows(page, base);
    FUZZ_CHECK(again.size() == rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(again[i].name == rows[i].name && again[i].link == rows[i].link && again[i].size == rows[i].size);
    }
    return 0;
}
