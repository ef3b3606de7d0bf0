// Torznab answers. Seeders and peers are not counted anywhere (the catalogue's hashes are sample values with
// no swarm): they are derived from the info-hash so that clients see stable, varied numbers.
#include "site/torznab.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "site/keyword.h"
#include "text/encoding.h"

namespace lunvek::site {

namespace {

constexpr std::string_view xml_type = "application/xml; charset=utf-8";
constexpr std::string_view rss_type = "application/rss+xml; charset=utf-8";
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr int max_limit = 100;
// Every item is filed under this single category, the only one the caps document lists.
constexpr int other_category = 8000;

SiteResponse error_document(int code, std::string_view description) {
    std::string body(declaration);
    body += "<error code=\"" + std::to_string(code) + "\" description=\"" + xml_escape(description) + "\"/>\n";
    return {200, std::string(xml_type), std::move(body), {}};
}

// Plain non-negative decimals only; anything else gives `fallback`, huge values saturate.
int count_value(std::optional<std::string_view> raw, int fallback) {
    if (!raw || raw->empty()) {
        return fallback;
    }
    long long value = 0;
    for (const char c : *raw) {
        if (c < '0' || c > '9') {
            return fallback;
        }
        value = std::min<long long>(value * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int>(value);
}

// The limits advertised here are the same max_limit that search_document enforces on limit.
std::string caps_document() {
    std::string body(declaration);
    body += "<caps>\n  <server title=\"Lunvek demo site\"/>\n";
    body += "  <limits max=\"" + std::to_string(max_limit) + "\" default=\"" + std::to_string(max_limit) + "\"/>\n";
    body += "  <searching>\n    <search available=\"yes\" supportedParams=\"q\"/>\n";
    body += "    <tv-search available=\"no\" supportedParams=\"q\"/>\n";
    body += "    <movie-search available=\"no\" supportedParams=\"q\"/>\n";
    body += "  </searching>\n  <categories>\n";
    body += "    <category id=\"" + std::to_string(other_category) + "\" name=\"Other\"/>\n";
    body += "  </categories>\n</caps>\n";
    return body;
}

// The value is escaped; the names passed in are fixed strings.
std::string attr(std::string_view name, std::string_view value) {
    return "      <torznab:attr name=\"" + std::string(name) + "\" value=\"" + xml_escape(value) + "\"/>\n";
}

// With no key configured every request passes. Otherwise the query's apikey is percent-decoded and
// must equal the key exactly, so a missing or undecodable key is refused.
bool key_accepted(const TorznabRequest& request) {
    if (request.apikey.empty()) {
        return true;
    }
    const std::string_view raw = query_value(request.query, "apikey").value_or(std::string_view{});
    return percent_decode(raw).value_or(std::string{}) == request.apikey;
}

// What indexers put in <link>: an address on the indexer itself, its key in the query.
std::string download_link(const Entry& entry, const TorznabRequest& request) {
    std::string link = request.base + "/dl/" + entry.hash;
    if (!request.apikey.empty()) {
        link += "?apikey=" + url_encode(std::string(request.apikey), true);
    }
    return link;
}

void append_item(std::string& out, const Entry& entry, const TorznabRequest& request) {
    // The link the desktop tool makes of a result's detail link, so both sources give the same row.
    const std::string magnet = "magnet:?xt=urn:btih:" + entry.hash;
    const std::string detail = request.base + "/hash/" + entry.hash;
    const std::string download = download_link(entry, request);
    // Seeders and peers come from the hash's first two hex pairs. For example, a hash starting
    // "3fa2" gives seeders 63 and peers 63 + 162 = 225.
    const unsigned first_byte = std::stoul(entry.hash.substr(0, 2), nullptr, 16);
    const unsigned second_byte = std::stoul(entry.hash.substr(2, 2), nullptr, 16);
    const std::string size = std::to_string(entry.size);
    out += "    <item>\n      <title>" + xml_escape(entry.name) + "</title>\n";
    out += "      <guid isPermaLink=\"false\">" + entry.hash + "</guid>\n";
    out += "      <link>" + xml_escape(download) + "</link>\n";
    out += "      <comments>" + xml_escape(detail) + "</comments>\n";
    // The pubDate element is left out when the entry's date is not YYYY-MM-DD, such as the "-" of
    // a torrent without a creation date.
    if (const std::string date = rfc822_date(entry.date); !date.empty()) {
        out += "      <pubDate>" + date + "</pubDate>\n";
    }
    out += "      <size>" + size + "</size>\n";
    out += "      <category>" + std::to_string(other_category) + "</category>\n";
    // With magnets, the enclosure is the magnet, as some indexers send it; without, the download link.
    out += "      <enclosure url=\"" + xml_escape(request.magnets ? magnet : download) + "\" length=\"" + size +
           "\" type=\"application/x-bittorrent\"/>\n";
    out += attr("category", std::to_string(other_category));
    out += attr("size", size);
    out += attr("files", std::to_string(entry.file_count));
    // Without magnets, the hash still appears in guid and in the links, but no attribute names it.
    if (request.magnets) {
        out += attr("infohash", entry.hash);
        out += attr("magneturl", magnet);
    }
    out += attr("seeders", std::to_string(first_byte));
    out += attr("peers", std::to_string(first_byte + second_byte));
    out += "    </item>\n";
}

SiteResponse search_document(const Catalogue& catalogue, const TorznabRequest& request) {
    const std::string_view query = request.query;
    const std::string& base = request.base;
    const int offset = count_value(query_value(query, "offset"), 0);
    const int asked = count_value(query_value(query, "limit"), max_limit);
    // A missing or malformed limit, or 0, means 100, and anything above 100 is cut to 100. Offset
    // defaults to 0.
    const int limit = asked < 1 ? max_limit : std::min(asked, max_limit);

    // Without words (no q, an empty one) the answer is the whole catalogue, as a feed of everything;
    // a keyword that does not decode matches nothing, as on the result pages.
    const std::string_view raw = query_value(query, "q").value_or(std::string_view{});
    KeywordSearch found = search_keyword(catalogue, raw);
    // An empty decoded keyword lists every entry in catalogue order. An undecodable one has no
    // keyword, so its empty match list stays empty.
    if (found.keyword && found.words.empty()) {
        found.matches.resize(catalogue.size());
        for (size_t i = 0; i < catalogue.size(); ++i) {
            found.matches[i] = i;
        }
    }

    std::string body(declaration);
    body += "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n  <channel>\n";
    body += "    <title>Lunvek demo site</title>\n    <description>Lunvek demo site search</description>\n";
    body += "    <link>" + xml_escape(base) + "/</link>\n";
    // total counts every match, not only the items on this page, and offset is echoed as asked
    // even when it lies past the end.
    body += "    <torznab:response offset=\"" + std::to_string(offset) + "\" total=\"" +
            std::to_string(found.matches.size()) + "\"/>\n";
    // Example: with 250 matches, offset 240 and limit 100, items 240 to 249 are sent. Offset 300
    // gives first = 250 and no items.
    const size_t first = std::min(found.matches.size(), static_cast<size_t>(offset));
    const size_t last = std::min(found.matches.size(), first + static_cast<size_t>(limit));
    for (size_t i = first; i < last; ++i) {
        append_item(body, catalogue.at(found.matches[i]), request);
    }
    body += "  </channel>\n</rss>\n";
    return {200, std::string(rss_type), std::move(body), {}};
}

}  // namespace

std::string xml_escape(std::string_view utf8) {
    // The input is sanitized before decoding; if decoding still fails, value_or leaves the output
    // empty.
    const std::u32string code_points = utf8_decode(utf8_sanitize(utf8)).value_or(std::u32string{});
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t c : code_points) {
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\'':
                out += "&apos;";
                break;
            // References keep them as they are in attribute values too, where a parser would turn the
            // characters themselves into spaces.
            case U'\t':
                out += "&#9;";
                break;
            case U'\n':
                out += "&#10;";
                break;
            case U'\r':
                out += "&#13;";
                break;
            default:
                // Code points below 0x20 other than the three above, and U+FFFE and U+FFFF, become
                // U+FFFD. Everything else is re-encoded unchanged, one code point at a time.
                out += utf8_encode(std::u32string(1, c < 0x20 || c == 0xFFFE || c == 0xFFFF ? U'\uFFFD' : c));
        }
    }
    return out;
}

std::string rfc822_date(std::string_view iso_date) {
    // Reads `length` digits starting at `at`; any non-digit gives -1, which the range checks below
    // reject.
    const auto number = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) {
            if (iso_date[i] < '0' || iso_date[i] > '9') {
                return -1;
            }
            value = value * 10 + (iso_date[i] - '0');
        }
        return value;
    };
    // The size test comes first, so the digit reads never go past the string.
    if (iso_date.size() != 10 || iso_date[4] != '-' || iso_date[7] != '-') {
        return {};
    }
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) {
        return {};
    }
    // Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int year_of_era = y - era * 400;
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so days is 0 for 1970-01-01.
    const long long days = static_cast<long long>(era) * 146097 + day_of_era - 719468;
    static const char* const weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // 1970-01-01 was a Thursday, hence where the list starts; the double modulo keeps days before
    // 1970 in range. Example: 2022-06-12 is day 19155, 19155 % 7 = 3, giving "Sun".
    std::string out = weekdays[((days % 7) + 7) % 7];
    out += ", " + std::string(iso_date.substr(8, 2)) + " " + months[month - 1] + " " +
           std::string(iso_date.substr(0, 4)) + " 00:00:00 +0000";
    return out;
}

SiteResponse answer_torznab(const Catalogue& catalogue, const TorznabRequest& request) {
    // The key is checked before t, so a wrong key gets error 100 even for caps.
    if (!key_accepted(request)) {
        return error_document(100, "Incorrect user credentials");
    }
    const std::optional<std::string_view> function = query_value(request.query, "t");
    if (!function || function->empty()) {
        return error_document(200, "Missing parameter (t)");
    }
    if (*function == "caps") {
        return {200, std::string(xml_type), caps_document(), {}};
    }
    if (*function == "search") {
        return search_document(catalogue, request);
    }
    // Any t other than caps or search, such as tvsearch, gets error 202.
    return error_document(202, "No such function");
}

SiteResponse answer_download(const Entry& entry, const TorznabRequest& request) {
    // The same key rule as /api applies, but here a refusal is a real HTTP 403.
    if (!key_accepted(request)) {
        return {403, "text/plain", "Incorrect user credentials\n", {}};
    }
    if (!entry.torrent.empty()) {
        return {200, "application/x-bittorrent", entry.torrent, {}};
    }
    SiteResponse found{302, "text/plain", "Found\n", {}};
    // The magnet carries the entry's hash and, as dn, its name.
    found.location = "magnet:?xt=urn:btih:" + entry.hash + "&dn=" + url_encode(entry.name, true);
    return found;
}

}  // namespace lunvek::site
