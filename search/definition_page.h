// One result page of a definition's site read as its definition says: pure functions over the page decoded
// to UTF-16, no network. The source's fetch loop, the checker, the tests and the fuzz target share them.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/site_definition.h"
#include "text/text.h"

namespace lunvek {

// One result as the definition's fields found it, filters applied. UTF-8; "" for a field the definition
// leaves out or the page did not give.
struct DefinitionRow {
    std::string name;
    std::string date;
    std::string size;
    std::string files;
    std::string magnet;  // the magnet field, else one made from the info-hash field
    std::optional<int> seeders;
};

struct DefinitionPage {
    bool no_results = false;  // the no_results rule matched (first pages only)
    std::vector<DefinitionRow> rows;
    std::optional<int> page_count;  // the page_count rule's number, at most the definition's max_pages
    bool next_page = false;         // the next_page rule matched
    bool stopped_by_limit = false;  // an expression hit the engine's work limit; the rows before it are kept
    int blank_rows = 0;             // results read with neither a name nor a magnet, left out of `rows`
};

// The address of page `index` (0 for the first) for `keyword` (UTF-8): base_url + search_path with
// {keyword} the keyword in the definition's encoding (a character it lacks as a "&#N;" reference, as browsers
// send forms), every byte but unreserved ASCII percent-encoded, and {page} first_page + index.
std::string definition_address(const SiteDefinition& definition, std::string_view keyword, int index);

// `text` read with a date_format (strptime's form) in the list's form, "2013-11-14", with " 10:20" when the form
// has a time. A form without a day means the 1st; one without a year means the latest year that does not put
// the date after `now` (local time). A text that does not read, or reads as no real date ("31 Feb"), stays as
// found.
std::string definition_date(const std::string& text, const std::string& format, std::time_t now);

// The body decoded with the definition's encoding; ill-formed bytes become U+FFFD.
std::u16string definition_page_text(const SiteDefinition& definition, std::string_view body);

// Reads one page. `first` pages are also matched against no_results; a page that matches it has no rows. A
// result with neither a name nor a magnet is counted in blank_rows, not listed.
DefinitionPage read_definition_page(const SiteDefinition& definition, std::u16string_view page, bool first);

}  // namespace lunvek
