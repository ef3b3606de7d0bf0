// The search worker's reading of one downloaded page on arbitrary bytes, in the worker's order: body to page
// text, the no-results echo, the page count, then every row as the page loop reads them. Each page must finish
// within the engine's work limits (libFuzzer's -timeout), and each row holds only what the page held.
#include <vector>

#include "fuzz_support.h"
#include "regex/regex_object.h"
#include "search/builtin_page.h"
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

    // The two expressions on their own, for the counts the rows must agree with.
    RegexObject names;
    RegexObject details;
    FUZZ_CHECK(names.create(name_expression_pattern, page));
    FUZZ_CHECK(details.create(detail_expression_pattern, page));
    const int count = names.match_count();
    FUZZ_CHECK(names.submatch_count() == (count > 0 ? 1 : 0));
    FUZZ_CHECK(details.submatch_count() == (details.match_count() > 0 ? 4 : 0));

    const std::vector<ResultRow> rows = result_rows(page, base);
    FUZZ_CHECK(rows.size() == static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        // Date, size and count are cut out of the page as they stand; a row without its detail block has none.
        for (const Text* field : {&row.created, &row.size, &row.file_count}) {
            FUZZ_CHECK(page.find(*field) != Text::npos);
        }
        if (static_cast<int>(i) >= details.match_count()) {
            FUZZ_CHECK(row.created.empty() && row.size.empty() && row.file_count.empty() && row.link.empty());
        }
        FUZZ_CHECK(row.link.find(base + "/hash/") == Text::npos);
    }
    return 0;
}
