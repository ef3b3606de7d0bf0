// Torznab answers read with pugixml's DOM. The parse options are pugixml's defaults: they expand the five
// predefined entities and character references only. pugixml never reads a DTD's declarations, so a custom
// entity (`<!ENTITY a "...">` then `&a;`) stays the literal text "&a;" and nothing can grow the document.
#include "search/torznab_page.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "text/encoding.h"

namespace lunvek {

namespace {

bool ends_with_name(std::string_view name, std::string_view local) {
    return name == local ||
           (name.size() > local.size() && name.ends_with(local) && name[name.size() - local.size() - 1] == ':');
}

// Every text and CDATA child joined: a title may mix both.
std::string element_text(const pugi::xml_node& element) {
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

template <typename Number>
std::optional<Number> whole_number(std::string_view text) {
    text = trimmed(text);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

void read_attribute(TorznabItem& item, std::string_view name, std::string_view value) {
    if (name == "size") {
        item.size = whole_number<std::uint64_t>(value);
    } else if (name == "files") {
        item.files = whole_number<int>(value);
    } else if (name == "grabs") {
        item.grabs = whole_number<int>(value);
    } else if (name == "magneturl") {
        item.magnet_url = trimmed(value);
    } else if (name == "infohash") {
        item.info_hash = trimmed(value);
    } else if (name == "seeders") {
        item.seeders = whole_number<int>(value);
    } else if (name == "peers") {
        item.peers = whole_number<int>(value);
    } else if (name == "tracker" || name == "trackers") {
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto end = rest.find_first_of(", \t\r\n");
            const std::string_view one = rest.substr(0, end);
            if (!one.empty()) {
                item.trackers.emplace_back(one);
            }
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    } else if (name == "publishdate" && item.date.empty()) {
        item.date = trimmed(value);
    }
}

bool starts_with_lower(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

bool is_web_address(std::string_view link) {
    return starts_with_lower(link, "http://") || starts_with_lower(link, "https://");
}

// The first web address of the two is the download link; a magnet in either stands in for a missing magneturl.
// The enclosure comes first: it is the feed's download by definition, where <link> is at times the item's page.
void read_links(TorznabItem& item, std::string_view enclosure, std::string_view link) {
    for (const std::string_view candidate : {enclosure, link}) {
        if (item.link.empty() && is_web_address(candidate)) {
            item.link = candidate;
        } else if (item.magnet_url.empty() && starts_with_lower(candidate, "magnet:")) {
            item.magnet_url = candidate;
        }
    }
}

// Some feeds give a count as a plain element of the item instead of (or beside) the attribute.
struct PlainCounts {
    std::optional<std::uint64_t> size;
    std::optional<int> files;
    std::optional<int> grabs;
};

TorznabItem read_item(const pugi::xml_node& node) {
    TorznabItem item;
    item.title = trimmed(element_text(node.child("title")));
    item.guid = trimmed(element_text(node.child("guid")));
    std::optional<std::uint64_t> enclosure_length;
    std::string_view enclosure_url;
    PlainCounts plain;
    for (const pugi::xml_node& child : node.children()) {
        const std::string_view name = child.name();
        if (name == "pubDate") {
            item.date = trimmed(element_text(child));
        } else if (name == "size") {
            plain.size = whole_number<std::uint64_t>(element_text(child));
        } else if (name == "files") {
            plain.files = whole_number<int>(element_text(child));
        } else if (name == "grabs") {
            plain.grabs = whole_number<int>(element_text(child));
        } else if (name == "enclosure") {
            enclosure_length = whole_number<std::uint64_t>(child.attribute("length").value());
            enclosure_url = trimmed(child.attribute("url").value());
        } else if (ends_with_name(name, "attr")) {
            read_attribute(item, child.attribute("name").value(), child.attribute("value").value());
        }
    }
    // The attribute is the indexer's own field; the plain element, wherever it stands, only fills a gap.
    item.size = item.size ? item.size : plain.size;
    item.files = item.files ? item.files : plain.files;
    item.grabs = item.grabs ? item.grabs : plain.grabs;
    if (!item.size || *item.size == 0) {
        item.size = enclosure_length ? enclosure_length : item.size;
    }
    const std::string link_text = element_text(node.child("link"));
    read_links(item, enclosure_url, trimmed(link_text));
    return item;
}

TorznabStatus error_status(int code) {
    if (code >= 100 && code <= 102) {
        return TorznabStatus::key_refused;
    }
    if (code == 500 || code == 501) {
        return TorznabStatus::limit_reached;
    }
    return TorznabStatus::indexer_error;
}

// Every byte outside the unreserved set of RFC 3986 percent-encoded.
std::string percent_encoded(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out += {'%', digits[b >> 4], digits[b & 0x0F]};
        }
    }
    return out;
}

bool is_magnet(std::string_view link) {
    return link.size() > 7 && (link.starts_with("magnet:") || link.starts_with("MAGNET:"));
}

// An info-hash as magnet links carry it: 40 hexadecimal digits or 32 base-32 letters, nothing to escape.
bool is_info_hash(std::string_view hash) {
    for (const char c : hash) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return hash.size() == 40 || hash.size() == 32;
}

std::string magnet_link(const TorznabItem& item) {
    if (is_magnet(item.magnet_url)) {
        // A link is kept whole in code page 936 only when it is ASCII: raw UTF-8 and spaces are escaped.
        std::string link;
        for (const char c : item.magnet_url) {
            const auto b = static_cast<unsigned char>(c);
            link += b > 0x20 && b < 0x7F ? std::string(1, c) : percent_encoded(std::string_view(&c, 1));
        }
        return link;
    }
    if (!is_info_hash(item.info_hash)) {
        return {};
    }
    std::string link = "magnet:?xt=urn:btih:" + item.info_hash;
    if (!item.title.empty()) {
        link += "&dn=" + percent_encoded(item.title);
    }
    for (const std::string& tracker : item.trackers) {
        link += "&tr=" + percent_encoded(tracker);
    }
    return link;
}

// Line breaks and tabs in a title would break the list row.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return text;
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool valid_day(int year, int month, int day) {
    static constexpr std::array<int, 12> days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1] && (month != 2 || day <= 28 || leap);
}

std::string iso_date(int year, int month, int day) {
    if (year < 1000 || year > 9999 || !valid_day(year, month, day)) {
        return {};
    }
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d", year, month, day);
    return buffer.data();
}

// ".../api?" with the query the configured url carries, ready for the request's own parameters.
std::string api_address(const std::string& url) {
    std::string_view base = trimmed(url);
    std::string_view query;
    if (const auto mark = base.find('?'); mark != std::string_view::npos) {
        query = base.substr(mark + 1);
        base = base.substr(0, mark);
    }
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    std::string address(base);
    if (!base.ends_with("/api")) {
        address += "/api";
    }
    address += "?";
    if (!query.empty()) {
        address += std::string(query) + "&";
    }
    return address;
}

std::string apikey_parameter(const std::string& apikey) {
    return apikey.empty() ? std::string{} : "&apikey=" + url_encode(apikey, true, false);
}

// The document parsed into `xml`; false, the page malformed, when it is not well-formed XML, or too large when
// its tree would be. The tags are counted before the tree is built: that bounds the tree's memory.
bool loaded(std::string_view document, pugi::xml_document& xml, TorznabPage& page) {
    if (document.size() > torznab_max_answer_bytes ||
        static_cast<std::size_t>(std::count(document.begin(), document.end(), '<')) > torznab_max_tags) {
        page.status = TorznabStatus::too_large;
        return false;
    }
    if (!xml.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_auto)) {
        page.status = TorznabStatus::malformed;
        return false;
    }
    return true;
}

// The error element of a document whose root is one; false for any other root. Its prefix is not checked:
// indexers send it bare or with whatever prefix they bound, and no other root is called "error".
bool read_error(const pugi::xml_node& root, TorznabPage& page) {
    if (!ends_with_name(root.name(), "error")) {
        return false;
    }
    page.error_code = root.attribute("code").as_int();
    page.error_detail = root.attribute("description").value();
    page.status = error_status(page.error_code);
    return true;
}

}  // namespace

Text torznab_address(const std::string& url, const std::string& apikey, const Text& keyword, int offset) {
    return api_address(url) + "t=search&q=" + url_encode(keyword, true, true) +
           "&limit=" + std::to_string(torznab_page_limit) + "&offset=" + std::to_string(offset) +
           apikey_parameter(apikey);
}

Text torznab_caps_address(const std::string& url, const std::string& apikey) {
    return api_address(url) + "t=caps" + apikey_parameter(apikey);
}

TorznabPage parse_torznab_caps(std::string_view document) {
    TorznabPage page;
    pugi::xml_document xml;
    if (!loaded(document, xml, page)) {
        return page;
    }
    const pugi::xml_node root = xml.document_element();
    if (!read_error(root, page) && std::strcmp(root.name(), "caps") != 0) {
        page.status = TorznabStatus::not_torznab;
    }
    return page;
}

TorznabPage parse_torznab_page(std::string_view document) {
    TorznabPage page;
    pugi::xml_document xml;
    if (!loaded(document, xml, page)) {
        return page;
    }
    const pugi::xml_node root = xml.document_element();
    if (read_error(root, page)) {
        return page;
    }
    const pugi::xml_node channel = root.child("channel");
    if (std::strcmp(root.name(), "rss") != 0 || !channel) {
        page.status = TorznabStatus::not_torznab;
        return page;
    }
    for (const pugi::xml_node& child : channel.children()) {
        const std::string_view name = child.name();
        if (name == "item") {
            page.items.push_back(read_item(child));
        } else if (ends_with_name(name, "response") && child.attribute("total")) {
            page.total = whole_number<std::int64_t>(child.attribute("total").value());
        }
    }
    return page;
}

TorznabRow torznab_row(const TorznabItem& item) {
    TorznabRow row;
    row.row.name = utf8_to_ansi(one_line(item.title));
    row.row.created = torznab_list_date(item.date);
    row.row.size = item.size ? list_size_text(*item.size) : std::string{};
    row.row.file_count = item.files ? std::to_string(*item.files) : std::string{};
    row.row.link = magnet_link(item);
    row.seeders = item.seeders;
    row.peers = item.peers;
    row.grabs = item.grabs;
    row.download_link = item.link;
    return row;
}

// The calendar date as written, in the indexer's own zone: that is the day the indexer (and the site the
// item came from) shows for it. Moving it to UTC or to the user's zone would show a day the indexer never
// named, and the built-in site's dates carry no zone at all.
std::string torznab_list_date(std::string_view date) {
    date = trimmed(date);
    if (date.size() >= 10 && is_digits(date.substr(0, 4)) && date[4] == '-' && is_digits(date.substr(5, 2)) &&
        date[7] == '-' && is_digits(date.substr(8, 2)) &&
        (date.size() == 10 || !std::isdigit(static_cast<unsigned char>(date[10])))) {
        return iso_date(std::stoi(std::string(date.substr(0, 4))), std::stoi(std::string(date.substr(5, 2))),
                        std::stoi(std::string(date.substr(8, 2))));
    }
    if (const auto comma = date.find(','); comma != std::string_view::npos) {
        date = trimmed(date.substr(comma + 1));
    }
    std::array<std::string_view, 3> fields;
    for (std::string_view& field : fields) {
        const auto end = date.find(' ');
        field = date.substr(0, end);
        date = end == std::string_view::npos ? std::string_view{} : trimmed(date.substr(end));
    }
    static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    int month = 0;
    for (int m = 0; m < 12 && fields[1].size() == 3; ++m) {
        if (std::equal(fields[1].begin(), fields[1].end(), months[m].begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
            month = m + 1;
        }
    }
    if (!is_digits(fields[0]) || fields[0].size() > 2 || !is_digits(fields[2]) ||
        (fields[2].size() != 2 && fields[2].size() != 4) || month == 0) {
        return {};
    }
    int year = std::stoi(std::string(fields[2]));
    if (fields[2].size() == 2) {
        year += year < 50 ? 2000 : 1900;  // RFC 2822's reading of two-digit years
    }
    return iso_date(year, month, std::stoi(std::string(fields[0])));
}

// The demo site's form, produced here again because the search layer does not link the site: 1024-based
// units, two decimals, plain bytes below a kilobyte. to_chars keeps the decimal point whatever the locale.
std::string list_size_text(std::uint64_t bytes) {
    static constexpr std::array<const char*, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    std::array<char, 32> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    return std::string(buffer.data(), end.ptr) + " " + units[unit];
}

std::string torznab_status_word(TorznabStatus status, int http_status, int retry_after) {
    switch (status) {
        case TorznabStatus::ok:
            return "ok";
        case TorznabStatus::unreachable:
            return "unreachable";
        case TorznabStatus::http_error:
            return "HTTP " + std::to_string(http_status);
        case TorznabStatus::too_large:
            return "answer too large";
        case TorznabStatus::malformed:
            return "malformed answer";
        case TorznabStatus::not_torznab:
            return "not Torznab";
        case TorznabStatus::key_refused:
            return "API key refused";
        case TorznabStatus::limit_reached:
            return "request limit reached";
        case TorznabStatus::indexer_error:
            return "indexer error";
        case TorznabStatus::timed_out:
            return "timed out";
        case TorznabStatus::cut_short:
            return "answer cut short";
        case TorznabStatus::rate_limited:
            return "rate limited, retry after " + std::to_string(retry_after) + " s";
        case TorznabStatus::stopped:
            return "stopped";
    }
    return "indexer error";
}

}  // namespace lunvek
