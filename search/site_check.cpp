/*
 * Checks one site definition for its writer, step by step as a search would go. The keyword is
 * checked, the definition is read, and one address is asked. The answer is checked by
 * page_arrived, read with the definition and reported field by field by show_results, followed by
 * the timings. A problem that ends the check goes to `err` and everything else to `out`. Each step
 * that fails returns its own SiteCheckStatus at once. Every text that comes from the file or the
 * site passes through printable before it is written.
 */
#include "search/site_check.h"

#include <chrono>
#include <optional>
#include <string>

#include "search/definition_page.h"
#include "search/page_fetch.h"
#include "search/site_definition.h"
#include "text/encoding.h"

namespace lunvek {

namespace {

// Results shown field by field; the rest are only counted.
constexpr int rows_shown = 3;

// Text from the file or the site made safe for a terminal: control characters (C0, DEL, C1) and ill-formed
// bytes as \xNN or \u{NN}, so a page cannot move the cursor or retitle the window of the writer's terminal.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const int length = utf8_sequence_at(text, at, c);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[at++]);
            out += std::string("\\x") + hex[byte >> 4] + hex[byte & 0xF];
        } else if (c < 0x20 || c == 0x7F) {
            // c is below 0x80 here, so c >> 4 and c & 0xF each index one hex digit.
            out += std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
            at += static_cast<std::size_t>(length);
        } else if (c >= 0x80 && c <= 0x9F) {
            out += std::string("\\u{") + hex[c >> 4] + hex[c & 0xF] + "}";
            at += static_cast<std::size_t>(length);
        } else {
            out.append(text, at, static_cast<std::size_t>(length));
            at += static_cast<std::size_t>(length);
        }
    }
    return out;
}

// Used on the keyword only: a keyword that is not UTF-8 is refused rather than escaped.
bool well_formed_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const int length = utf8_sequence_at(text, at, c);
        if (length == 0) {
            return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

long long milliseconds_since(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
    // steady_clock is used, so a change to the wall clock during the check does not distort the
    // times shown.
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

// One field of a result as the writer needs it: the value, or why there is none.
void show_field(std::ostream& out, std::string_view label, const FieldRule& rule, const std::string& value) {
    out << "  " << label << ": ";
    // "Not given" is tested before "empty", so a field the definition leaves out is never reported
    // as an expression that found nothing.
    if (!rule.given()) {
        out << "(not in the definition)\n";
    } else if (value.empty()) {
        out << "(empty: the expression found nothing)\n";
    } else {
        out << printable(value) << '\n';
    }
}

void show_row(std::ostream& out, const SiteDefinition& definition, const DefinitionRow& row, int number) {
    out << "result " << number << ":\n";
    show_field(out, "name", definition.name_field, row.name);
    show_field(out, "date", definition.date, row.date);
    show_field(out, "size", definition.size, row.size);
    show_field(out, "files", definition.files, row.files);
    // Without a magnet expression the definition must have an infohash one, and the row's magnet
    // is then the link built from that hash, so the message names the hash forms that can be
    // found.
    if (definition.magnet.given()) {
        show_field(out, "magnet", definition.magnet, row.magnet);
    } else {
        out << "  magnet (from infohash): "
            << (row.magnet.empty() ? "(empty: the expression found no 40-digit hex or 32-letter base32 hash)"
                                   : printable(row.magnet))
            << '\n';
    }
    out << "  seeders: ";
    if (!definition.seeders.given()) {
        out << "(not in the definition)\n";
    } else if (!row.seeders) {
        out << "(empty: the expression found nothing, or not a number)\n";
    } else {
        out << *row.seeders << '\n';
    }
}

void show_pages(std::ostream& out, const SiteDefinition& definition, const DefinitionPage& page) {
    // page_count is tested first; a definition cannot give both it and next_page, so the order
    // only matters when neither is given.
    if (definition.page_count.given()) {
        if (page.page_count) {
            out << "pages: " << *page.page_count << " (page_count, at most max_pages = " << definition.max_pages
                << ")\n";
        } else {
            out << "pages: one page (page_count found no number)\n";
        }
    } else if (definition.next_page.given()) {
        out << "next page: " << (page.next_page ? "yes" : "no") << '\n';
    } else {
        out << "pages: one page (no page_count or next_page)\n";
    }
}

// Whether the answer holds a page to read; when not, `err` tells why. The status goes to `out` once the site
// answered with a success.
bool page_arrived(const PageAnswer& answer, const std::string& address, std::chrono::milliseconds page_limit,
                  std::ostream& out, std::ostream& err) {
    // Timeouts and cut-short pages are told apart from a plain missing answer before the status is
    // looked at, because each has its own message. Status 0 stands for no answer at all.
    if (answer.timed_out) {
        err << printable(address) << ": timed out: no whole page within "
            << std::chrono::duration<double>(page_limit).count() << " s\n";
        return false;
    }
    if (answer.cut_short) {
        err << printable(address)
            << ": the page was cut short: the connection ended before the whole page came, asked twice\n";
        return false;
    }
    if (answer.status == 0) {
        err << printable(address) << ": no answer (refused, unreachable or timed out)\n";
        return false;
    }
    if (answer.status < 200 || answer.status > 299) {
        err << printable(address) << ": HTTP " << answer.status << '\n';
        return false;
    }
    // The status line is written as soon as the status is 2xx, so an empty page still shows its
    // status before the problem on `err`.
    out << "status: HTTP " << answer.status << " (" << answer.body.size() << " bytes)\n";
    if (answer.body.empty()) {
        err << printable(address) << ": the site sent an empty page\n";
        return false;
    }
    return true;
}

// What the definition read from the page: site_check_found, or site_check_nothing for no result.
int show_results(std::ostream& out, const SiteDefinition& definition, const DefinitionPage& page) {
    // Starts as found and is lowered to nothing when the no_results rule matched or no row was
    // read.
    int status = site_check_found;
    if (page.no_results) {
        out << "no results: the no_results rule matched; the site found nothing for this keyword\n";
        status = site_check_nothing;
    } else {
        show_pages(out, definition, page);
        // At most rows_shown results are printed in full. For example, a page with 10 rows shows
        // results 1 to 3, then "results on this page: 10".
        for (int n = 0; n < rows_shown && n < static_cast<int>(page.rows.size()); ++n) {
            show_row(out, definition, page.rows[static_cast<std::size_t>(n)], n + 1);
        }
        out << "results on this page: " << page.rows.size() << '\n';
        if (page.blank_rows > 0) {
            out << "left out: " << page.blank_rows << " result(s) with neither a name nor a magnet\n";
        }
        if (page.rows.empty()) {
            status = site_check_nothing;
        }
    }
    // A scan cut short is the likelier reason for a page without results than a changed layout.
    if (page.stopped_by_limit) {
        out << "an expression stopped at the engine's work limit: "
            << (page.rows.empty() ? "no result was read" : "the results after that point are missing")
            << "; make the expressions more specific\n";
    } else if (page.rows.empty() && !page.no_results) {
        out << "the page matches neither no_results nor any result: the site's layout may have changed\n";
    }
    return status;
}

}  // namespace

int check_site(const std::filesystem::path& file, std::string_view keyword, std::ostream& out, std::ostream& err,
               std::chrono::milliseconds page_limit) {
    // The keyword is checked before the file is read, so a bad command line is reported even when
    // the file is fine.
    if (keyword.empty()) {
        err << "the keyword must not be empty\n";
        return site_check_invalid;
    }
    if (!well_formed_utf8(keyword)) {
        err << "the keyword is not UTF-8: " << printable(keyword) << '\n';
        return site_check_invalid;
    }
    const DefinitionRead read = read_site_definition(file);
    if (!read.definition) {
        err << printable(read.problem) << '\n';
        return site_check_invalid;
    }
    const SiteDefinition& definition = *read.definition;
    out << "definition: " << printable(definition.file) << " (\"" << printable(definition.name) << "\", mode "
        << (definition.mode == ResultMode::row ? "row" : "zip") << ")\n";

    // Only one address is asked: the one built for page 0 of this keyword.
    const std::string address = definition_address(definition, keyword, 0);
    out << "address: " << printable(address) << std::endl;  // seen while the site is being asked
    // Three time points split the total time into waiting for the answer and reading the page.
    const auto asked = std::chrono::steady_clock::now();
    const PageAnswer answer = fetch_page(address, nullptr, definition.user_agent, page_limit);
    const auto answered = std::chrono::steady_clock::now();
    if (!page_arrived(answer, address, page_limit, out, err)) {
        return site_check_unreachable;
    }

    const DefinitionPage page = read_definition_page(definition, definition_page_text(definition, answer.body), true);
    const auto done = std::chrono::steady_clock::now();
    const int status = show_results(out, definition, page);
    // For example, asked at 0 ms, answered at 350 ms and done at 380 ms gives "time: 380 ms
    // (answer 350 ms, reading 30 ms)".
    out << "time: " << milliseconds_since(asked, done) << " ms (answer " << milliseconds_since(asked, answered)
        << " ms, reading " << milliseconds_since(answered, done) << " ms)\n";
    return status;
}

}  // namespace lunvek
