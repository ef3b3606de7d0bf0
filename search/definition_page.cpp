// A definition's page read: the expressions run over the page's UTF-16 text by the same engine as the built-in
// reader's, values taken out as UTF-8 and filtered. Nothing here passes through code page 936, so text the
// site writes in any script reaches the list as written.
#include "search/definition_page.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "regex/compiled_pattern.h"
#include "text/encoding.h"

namespace lunvek {

namespace {

using regex_detail::find_matches;
using regex_detail::MatchSpans;

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Every occurrence of `from`, ASCII letters in either case as the built-in reader replaces; a UTF-8 byte
// beyond ASCII is never a letter, so no character is cut.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    const std::string lowered = ascii_lower(text);
    const std::string needle = ascii_lower(from);
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit = lowered.find(needle); hit != std::string::npos; hit = lowered.find(needle, at)) {
        out.append(text, at, hit - at);
        out += to;
        at = hit + needle.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A numeric reference's code point: 0 when `digits` are not all digits of `base` (or none), so the text stays
// as written; U+FFFD, as a browser shows it, for digits that name no character (zero, a surrogate, beyond
// U+10FFFF).
char32_t reference_value(std::string_view digits, int base) {
    if (digits.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : 99;
        if (digit >= base) {
            return 0;
        }
        value = std::min<std::uint32_t>(value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit),
                                        0x110000);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0xFFFD;
    }
    return value;
}

// The references result pages use: the five of XML, &nbsp; and numeric ones. Anything else stays as written.
std::string html_unescape(std::string_view text) {
    static constexpr std::pair<std::string_view, char32_t> named[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                                                                      {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
        if (end == std::string_view::npos || end - i > 12) {
            out += text[i++];
            continue;
        }
        const std::string_view body = text.substr(i + 1, end - i - 1);
        char32_t value = 0;
        if (body.size() > 1 && body[0] == '#' && (body[1] == 'x' || body[1] == 'X')) {
            value = reference_value(body.substr(2), 16);
        } else if (!body.empty() && body[0] == '#') {
            value = reference_value(body.substr(1), 10);
        } else {
            for (const auto& [name, c] : named) {
                if (body == name) {
                    value = c;
                }
            }
        }
        if (value == 0) {
            out += text[i++];
            continue;
        }
        append_utf8(out, value);
        i = end + 1;
    }
    return out;
}

bool is_space(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0 || c == 0x3000 || c == 0x2007 || c == 0x202F ||
           (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF;
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool real_date(int year, int month, int day) {
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11 || day < 1) {
        return false;
    }
    return day <= month_days[month] || (month == 1 && day == 29 && leap_year(year));
}

std::string filtered(const FieldRule& rule, std::u16string_view value, const SiteDefinition& definition,
                     std::time_t now) {
    std::string text = utf16_to_utf8(value);
    if (rule.html_unescape) {
        text = html_unescape(text);
    }
    for (const auto& [from, to] : rule.replace) {
        text = replace_all(std::move(text), replace_all(from, "{base_url}", definition.base_url),
                           replace_all(to, "{base_url}", definition.base_url));
    }
    if (rule.trim) {
        text = utf16_to_utf8(trimmed(utf8_to_utf16(text)));
    }
    if (!rule.date_format.empty()) {
        text = definition_date(text, rule.date_format, now);
    }
    return text;
}

// Group 1 of one match: "" when it took part in no match.
std::u16string_view group_one(const MatchSpans& spans, int index, std::u16string_view subject) {
    if (spans.group_count < 1 || index >= spans.match_count()) {
        return {};
    }
    const std::size_t* match = spans.match(index);
    if (match[2] == MatchSpans::unset || match[3] < match[2] || match[3] > subject.size()) {
        return {};
    }
    return subject.substr(match[2], match[3] - match[2]);
}

std::optional<int> count_value(std::string_view text) {
    long long value = 0;
    bool digits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = std::min<long long>(value * 10 + (c - '0'), 1'000'000'000);
            digits = true;
        } else if (c == ',' || c == '.' || c == ' ' || c == '\'') {
            continue;  // thousands written "1,234", "1.234", "1 234"
        } else {
            return std::nullopt;
        }
    }
    return digits ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
}

bool hex_or_base32_hash(std::string_view hash) {
    const auto is = [&](auto predicate) { return std::all_of(hash.begin(), hash.end(), predicate); };
    return (hash.size() == 40 && is([](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) ||
           (hash.size() == 32 &&
            is([](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'); }));
}

std::string percent_encoded(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved =
            (byte < 0x80 && std::isalnum(byte) != 0) || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

// The matches of one field's expression over `subject`: every one (zip mode) or the first (inside a row).
struct FieldMatches {
    const FieldRule* rule;
    MatchSpans spans;
};

class RowBuilder {
  public:
    RowBuilder(const SiteDefinition& definition, DefinitionPage& page, std::time_t now)
        : definition_(definition), page_(page), now_(now) {}

    // The n-th match of each field over `subject` forms the row.
    DefinitionRow row(const std::vector<FieldMatches>& fields, int index, std::u16string_view subject) const {
        DefinitionRow row;
        for (const FieldMatches& field : fields) {
            const std::u16string_view value = group_one(field.spans, index, subject);
            std::string text = filtered(*field.rule, value, definition_, now_);
            const FieldRule* rule = field.rule;
            if (rule == &definition_.name_field) {
                row.name = std::move(text);
            } else if (rule == &definition_.magnet) {
                row.magnet = std::move(text);
            } else if (rule == &definition_.infohash) {
                infohash_ = std::move(text);
            } else if (rule == &definition_.size) {
                row.size = std::move(text);
            } else if (rule == &definition_.date) {
                row.date = std::move(text);
            } else if (rule == &definition_.files) {
                row.files = std::move(text);
            } else {
                row.seeders = count_value(text);
            }
        }
        if (row.magnet.empty() && hex_or_base32_hash(infohash_)) {
            row.magnet = "magnet:?xt=urn:btih:" + infohash_;
            if (!row.name.empty()) {
                row.magnet += "&dn=" + percent_encoded(row.name);
            }
        }
        infohash_.clear();
        return row;
    }

    // From now on the fields' scans spend `budget` for their back references, together.
    void share_reference_budget(std::size_t& budget) { reference_budget_ = &budget; }

    // Every given field's matches over `subject`: all of them, or the first.
    std::vector<FieldMatches> match_fields(std::u16string_view subject, bool global) const {
        std::vector<FieldMatches> fields;
        for (const FieldRule* rule : {&definition_.name_field, &definition_.magnet, &definition_.infohash,
                                      &definition_.size, &definition_.date, &definition_.files, &definition_.seeders}) {
            if (rule->given()) {
                fields.push_back({rule, find_matches(*rule->pattern.compiled, subject, global, reference_budget_)});
                page_.stopped_by_limit = page_.stopped_by_limit || fields.back().spans.stopped_by_limit;
            }
        }
        return fields;
    }

  private:
    const SiteDefinition& definition_;
    DefinitionPage& page_;
    std::time_t now_;
    std::size_t* reference_budget_ = nullptr;
    mutable std::string infohash_;
};

// A row without a name and without a magnet is no result anybody can use: the cells it was read from changed.
void keep(DefinitionPage& page, DefinitionRow&& row) {
    if (row.name.empty() && row.magnet.empty()) {
        ++page.blank_rows;
    } else {
        page.rows.push_back(std::move(row));
    }
}

}  // namespace

std::string definition_date(const std::string& text, const std::string& format, std::time_t now) {
    // Out-of-range marks tell a part the form does not have from one strptime read.
    constexpr int no_year = -1'000'000;
    struct tm moment {};
    moment.tm_year = no_year;
    moment.tm_mon = -1;
    const char* end = strptime(text.c_str(), format.c_str(), &moment);
    if (end == nullptr || *end != '\0' || moment.tm_mon < 0 || moment.tm_mon > 11) {
        return text;
    }
    if (moment.tm_mday == 0) {
        moment.tm_mday = 1;
    }
    const bool timed = format.find("%H") != std::string::npos || format.find("%I") != std::string::npos ||
                       format.find("%R") != std::string::npos || format.find("%T") != std::string::npos;
    if (moment.tm_year == no_year) {
        // A site that leaves the year out means the last time that day came: this year, or a year before when
        // that day is still to come (or, for 29 February, the last leap year).
        struct tm today {};
        localtime_r(&now, &today);
        const auto key = [timed](const struct tm& t) {
            return ((t.tm_mon * 100 + t.tm_mday) * 100 + (timed ? t.tm_hour : 0)) * 100 + (timed ? t.tm_min : 0);
        };
        moment.tm_year = key(moment) > key(today) ? today.tm_year - 1 : today.tm_year;
        for (int tries = 0; tries < 8 && !real_date(moment.tm_year + 1900, moment.tm_mon, moment.tm_mday); ++tries) {
            --moment.tm_year;
        }
    }
    if (!real_date(moment.tm_year + 1900, moment.tm_mon, moment.tm_mday)) {
        return text;
    }
    char out[32];
    const std::size_t length = strftime(out, sizeof out, timed ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", &moment);
    return length == 0 ? text : std::string(out, length);
}

std::string definition_address(const SiteDefinition& definition, std::string_view keyword, int index) {
    const std::string encoded =
        encode_named_with_references(definition.encoding, utf8_to_utf16(keyword)).value_or(std::string(keyword));
    std::string path = replace_all(definition.search_path, "{page}", std::to_string(definition.first_page + index));
    // {keyword} last: a keyword holding "{page}" is the user's text, not a placeholder.
    return definition.base_url + replace_all(std::move(path), "{keyword}", percent_encoded(encoded));
}

std::u16string definition_page_text(const SiteDefinition& definition, std::string_view body) {
    return decode_named(definition.encoding, body).value_or(utf8_to_utf16(body));
}

DefinitionPage read_definition_page(const SiteDefinition& definition, std::u16string_view page, bool first) {
    DefinitionPage read;
    if (first && definition.no_results.given()) {
        const MatchSpans none = find_matches(*definition.no_results.compiled, page, false);
        read.stopped_by_limit = none.stopped_by_limit;
        if (none.match_count() > 0) {
            read.no_results = true;
            return read;
        }
    }
    if (definition.page_count.given()) {
        const MatchSpans count = find_matches(*definition.page_count.compiled, page, false);
        read.stopped_by_limit = read.stopped_by_limit || count.stopped_by_limit;
        if (const auto pages = count_value(utf16_to_utf8(group_one(count, 0, page)))) {
            read.page_count = std::clamp(*pages, 1, definition.max_pages);
        }
    }
    if (definition.next_page.given()) {
        const MatchSpans next = find_matches(*definition.next_page.compiled, page, false);
        read.stopped_by_limit = read.stopped_by_limit || next.stopped_by_limit;
        read.next_page = next.match_count() > 0;
    }
    RowBuilder builder(definition, read, std::time(nullptr));
    if (definition.mode == ResultMode::zip) {
        const std::vector<FieldMatches> fields = builder.match_fields(page, true);
        const int rows = fields.front().spans.match_count();  // the name field comes first
        for (int j = 0; j < rows; ++j) {
            keep(read, builder.row(fields, j, page));
        }
        return read;
    }
    const MatchSpans rows = find_matches(*definition.row.compiled, page, true);
    read.stopped_by_limit = read.stopped_by_limit || rows.stopped_by_limit;
    // Each row is a scan of its own: their back references are counted against the page, not row by row.
    std::size_t reference_budget = regex_detail::reference_budget_for(page.size());
    builder.share_reference_budget(reference_budget);
    for (int j = 0; j < rows.match_count(); ++j) {
        const std::size_t* match = rows.match(j);
        const std::u16string_view row = page.substr(match[0], match[1] - match[0]);
        keep(read, builder.row(builder.match_fields(row, false), 0, row));
    }
    return read;
}

}  // namespace lunvek
