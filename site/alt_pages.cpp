// Rendering of the alternative layout. Rows span several lines, as on most sites, so a definition's row
// expression has to cross line ends; only the table, the pager and the empty notice are load-bearing.
#include "site/alt_pages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace lunvek::site {

namespace {

unsigned hash_number(const Entry& entry, size_t at, size_t digits) {
    unsigned value = 0;
    const std::string_view hex = std::string_view(entry.hash).substr(at, digits);
    std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    return value;
}

// Unreserved characters stay, every other byte is %XX: the form magnet links carry display names in.
std::string uri_component(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out += {'%', hex[byte >> 4], hex[byte & 15]};
        }
    }
    return out;
}

std::string shell(std::string_view charset, std::string_view echo_html, std::string_view body) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"" + std::string(charset) + "\">\n";
    out += "<title>" + std::string(echo_html) + " - Lunvek torrent index</title>\n";
    out += "<style>table.results td,table.results th{padding:2px 8px}tr.torrent:nth-child(odd){background:#f4f4f4}";
    out += "td.seeders{color:green}td.leechers{color:#b00}</style>\n</head>\n<body>\n";
    out += "<div id=\"top\"><a href=\"/\">Lunvek index</a>\n";
    out += "<form action=\"/search\" method=\"get\"><input type=\"text\" name=\"keyword\" value=\"" +
           std::string(echo_html) + "\"> <input type=\"submit\" value=\"Search\"></form></div>\n";
    out += body;
    out += "<p class=\"footer\">Sample data: the info-hashes find no peers.</p>\n</body>\n</html>\n";
    return out;
}

std::string page_link(std::string_view link_keyword, int page) {
    return "/search?keyword=" + std::string(link_keyword) + "&amp;p=" + std::to_string(page);
}

}  // namespace

std::string alt_date(const Entry& entry) {
    if (entry.date.size() != 10) {
        return "-";
    }
    const unsigned hour = hash_number(entry, 4, 2) % 24, minute = hash_number(entry, 6, 2) % 60;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%s.%s.%s %02u:%02u", entry.date.substr(8, 2).c_str(),
                  entry.date.substr(5, 2).c_str(), entry.date.substr(0, 4).c_str(), hour, minute);
    return buffer;
}

std::string alt_size(std::uint64_t bytes) {
    std::string text = format_size(bytes);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// The numbers /api gives the entry: its seeders, and its peers less those.
int alt_seeders(const Entry& entry) {
    return static_cast<int>(hash_number(entry, 0, 2));
}

int alt_leechers(const Entry& entry) {
    return static_cast<int>(hash_number(entry, 2, 2));
}

std::string alt_magnet(const Entry& entry) {
    return "magnet:?xt=urn:btih:" + entry.hash + "&dn=" + uri_component(entry.name);
}

std::string render_alt_results(const Catalogue& catalogue, const ResultPage& page, std::string_view link_keyword,
                               std::string_view charset) {
    const std::string echo = html_escape(page.keyword);
    std::string body = "<p class=\"found\">Results for <b>" + echo + "</b>: " + std::to_string(page.matches.size()) +
                       " torrents</p>\n<table class=\"results\">\n";
    body += "<tr><th>Name</th><th>Added</th><th>Size</th><th>Files</th><th>S</th><th>L</th><th>Get</th></tr>\n";
    const size_t first = static_cast<size_t>(page.page - 1) * static_cast<size_t>(page.per_page);
    const size_t last = std::min(page.matches.size(), first + static_cast<size_t>(page.per_page));
    for (size_t i = first; i < last; ++i) {
        const Entry& entry = catalogue.at(page.matches[i]);
        const std::string name = html_escape(entry.name);
        body += "<tr class=\"torrent\">\n";
        body += "  <td class=\"name\"><a class=\"name\" href=\"/hash/" + entry.hash + "\" title=\"";
        body.append(name).append("\">").append(name).append("</a></td>\n");
        body += "  <td class=\"added\">" + alt_date(entry) + "</td>\n";
        body += "  <td class=\"size\">" + alt_size(entry.size) + "</td>\n";
        body += "  <td class=\"files\">" + std::to_string(entry.file_count) + "</td>\n";
        body += "  <td class=\"seeders\">" + std::to_string(alt_seeders(entry)) + "</td>\n";
        body += "  <td class=\"leechers\">" + std::to_string(alt_leechers(entry)) + "</td>\n";
        body += "  <td class=\"get\"><a class=\"magnet\" href=\"" + html_escape(alt_magnet(entry)) +
                "\" title=\"Magnet link\">magnet</a></td>\n</tr>\n";
    }
    body += "</table>\n<div class=\"pager\">";
    // Only the neighbours are linked: a reader learns there is more from the next link alone.
    if (page.page > 1) {
        body += "<a class=\"prev\" href=\"" + page_link(link_keyword, page.page - 1) + "\">&laquo; Previous</a> ";
    }
    body += "<span class=\"page\">Page " + std::to_string(page.page) + "</span>";
    if (last < page.matches.size()) {
        body += " <a class=\"next\" href=\"" + page_link(link_keyword, page.page + 1) + "\">Next &raquo;</a>";
    }
    body += "</div>\n";
    return shell(charset, echo, body);
}

std::string render_alt_no_results(std::string_view echo, std::string_view charset) {
    const std::string escaped = html_escape(echo);
    return shell(charset, escaped,
                 "<p class=\"empty\">Nothing found for <b>" + escaped + "</b>. Try fewer or shorter words.</p>\n");
}

}  // namespace lunvek::site
