// Routing and the search page logic.
#include "site/site.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "site/alt_pages.h"
#include "site/gbk.h"
#include "site/keyword.h"
#include "site/pages.h"
#include "site/torznab.h"

namespace lunvek::site {

namespace {

constexpr std::string_view html_type = "text/html; charset=utf-8";

// Page numbers other than plain positive decimals mean the first page; huge ones saturate.
int page_number(std::optional<std::string_view> raw) {
    if (!raw || raw->empty()) {
        return 1;
    }
    long long value = 0;
    for (const char c : *raw) {
        if (c < '0' || c > '9') {
            return 1;
        }
        // Clamping at each digit keeps the value in range: "99999999999" stops at INT32_MAX, while
        // "0" or "00" ends below 1 and means page 1.
        value = std::min<long long>(value * 10 + (c - '0'), INT32_MAX);
    }
    return value < 1 ? 1 : static_cast<int>(value);
}

SiteResponse ok_page(std::string body) {
    return {200, std::string(html_type), std::move(body), {}};
}

}  // namespace

// Scans the &-separated pairs left to right and returns the first whose text before '=' equals
// name exactly. A pair with no '=' gives an empty value, so "a&p" yields "" for p. An absent name
// gives no value.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            return eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

KeywordSearch search_keyword(const Catalogue& catalogue, std::string_view raw, bool gbk) {
    KeywordSearch result;
    // When the keyword does not decode, words and matches stay empty; callers tell this apart from
    // an empty keyword by the keyword having no value.
    result.keyword = gbk ? percent_decode_gbk(raw) : percent_decode(raw);
    if (result.keyword) {
        result.words = keyword_words(*result.keyword);
        result.matches = catalogue.search(result.words);
    }
    return result;
}

bool is_local_host(std::string_view host, int port) {
    // For port 8080, "LocalHost:8080" passes, while "localhost", "localhost:80" and any
    // non-positive port are refused.
    const std::string suffix = ":" + std::to_string(port);
    if (port <= 0 || !host.ends_with(suffix)) {
        return false;
    }
    host.remove_suffix(suffix.size());
    // Host names compare without regard to case; the addresses have one spelling only.
    const auto is_localhost = [](std::string_view name) {
        // Only uppercase ASCII is lowered before the comparison with the lowercase literal. The
        // size test comes first, so std::equal never reads past either range.
        return name.size() == 9 && std::equal(name.begin(), name.end(), "localhost", [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
               });
    };
    return host == "127.0.0.1" || host == "[::1]" || is_localhost(host);
}

namespace {

// The port a Host header names, 0 when it names none.
int host_port(std::string_view host) {
    // Takes the text after the last colon, so "[::1]:8080" gives 8080. A bare "[::1]" leaves "1]",
    // which fails the digit test and gives 0.
    const size_t colon = host.rfind(':');
    // More than five characters after the colon, or none, gives 0 before any digit is summed.
    if (colon == std::string_view::npos || colon + 1 == host.size() || host.size() - colon > 6) {
        return 0;
    }
    int port = 0;
    for (const char c : host.substr(colon + 1)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        port = port * 10 + (c - '0');
    }
    // Five digits can reach 99999, so values above 65535 are 0 too. The caller then refuses them,
    // since is_local_host rejects a port of 0.
    return port <= 65535 ? port : 0;
}

}  // namespace

const std::vector<std::string>& popular_searches() {
    static const std::vector<std::string> words = {
        "debian", "电影", "ubuntu",    "音乐", "linux", "1080p",  "fedora", "电子书",
        "iso",    "古典", "archlinux", "默片", "jazz",  "纪录片", "amd64",  "gutenberg",
    };
    return words;
}

// Renders the home page once, with the first hot_count popular searches; handle serves that stored
// copy on every request.
Site::Site(const Catalogue& catalogue, SiteOptions options) : catalogue_(catalogue), options_(std::move(options)) {
    options_.results_per_page = std::max(1, options_.results_per_page);
    const auto& words = popular_searches();
    // A negative hot_count gives no searches, and one larger than the list gives all 16.
    const size_t count = std::clamp<size_t>(static_cast<size_t>(std::max(0, options_.hot_count)), 0, words.size());
    home_page_ = render_home(
        std::vector<std::string>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count)), catalogue_);
}

SiteResponse Site::handle(const SiteRequest& request) const {
    // Before anything else: a refused request learns nothing, not even which paths exist.
    if (!is_local_host(request.host, options_.any_port ? host_port(request.host) : options_.port)) {
        return {421, {}, {}, {}};
    }
    const std::string_view target = request.target;
    const size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    // The query is copied into a string that lives until the method returns, because the Torznab
    // request holds only a view of it.
    const std::string query(question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));

    SiteResponse response;
    // The response is built before the method check below, so an unknown path answers 404 whatever
    // the method.
    if (path == "/" || path == "/index.html") {
        response = ok_page(home_page_);
    } else if (path == "/search") {
        response = search(query, request.host);
    } else if (path.starts_with("/hash/") && catalogue_.find(path.substr(6))) {
        response = ok_page(render_detail(*catalogue_.find(path.substr(6))));
    } else if (path == "/api") {
        response = answer_torznab(
            catalogue_, {query, options_.scheme + "://" + request.host, options_.apikey, options_.torznab_magnets});
    } else if (path.starts_with("/dl/") && catalogue_.find(path.substr(4))) {
        response = answer_download(*catalogue_.find(path.substr(4)), {query, {}, options_.apikey});
    } else if (path == "/soft/version.html") {
        response = {200, "text/html", options_.version_date, {}};
    } else if (path == "/soft/update.html") {
        response = ok_page(render_update());
    } else if (path == "/maker/" || path == "/maker") {
        response = ok_page(render_maker_home());
    } else if (path == "/maker/subscribe.html") {
        response = ok_page(render_subscribe());
    } else {
        return {404, std::string(html_type), render_not_found(), {}};
    }
    // Every page is read-only: other methods are refused on known paths rather than served blindly.
    if (request.method != "GET" && request.method != "HEAD") {
        return {405, "text/plain", "Method Not Allowed\n", "GET, HEAD"};
    }
    return response;
}

SiteResponse Site::search(const std::string& query, const std::string& host) const {
    const int page = page_number(query_value(query, "p"));
    // This test comes before any decoding, so the chosen page number fails whatever the keyword.
    if (options_.fail_page > 0 && page == options_.fail_page) {
        return {500, "text/plain", {}, {}};
    }

    const std::string_view raw = query_value(query, "keyword").value_or(std::string_view{});
    const bool gbk = options_.layout == Layout::alt_gbk;
    KeywordSearch found = search_keyword(catalogue_, raw, gbk);
    // The alternative layouts answer an undecodable keyword and an unmatched one with the same
    // page. It echoes the decoded keyword when there is one, else the sanitized raw text.
    if (options_.layout != Layout::demo && (!found.keyword || found.matches.empty())) {
        return alt_page(render_alt_no_results(found.keyword.value_or(utf8_sanitize(raw)), gbk ? "gbk" : "utf-8"));
    }
    // Undecodable input is echoed as it came, which is plain ASCII, and matches nothing.
    if (!found.keyword) {
        return ok_page(render_no_results(utf8_sanitize(raw)));
    }
    if (found.matches.empty()) {
        return ok_page(render_no_results(*found.keyword));
    }
    ResultPage result;
    result.words = std::move(found.words);
    result.matches = std::move(found.matches);
    result.keyword = std::move(*found.keyword);
    result.page = page;
    result.per_page = options_.results_per_page;
    result.base = options_.scheme + "://" + host;  // one of the accepted spellings, as the client wrote it
    if (options_.layout == Layout::demo) {
        return ok_page(render_results(catalogue_, result));
    }
    // The links carry the keyword's bytes as they came (GBK or UTF-8), every byte escaped.
    const std::string link_keyword = percent_encode(percent_decode_bytes(raw).value_or(std::string{}));
    return alt_page(render_alt_results(catalogue_, result, link_keyword, gbk ? "gbk" : "utf-8"));
}

SiteResponse Site::alt_page(std::string utf8_body) const {
    // Only alt_gbk converts the page; the alt layout's UTF-8 body goes out as the demo pages do.
    if (options_.layout == Layout::alt_gbk) {
        return {200, "text/html; charset=gbk", utf8_to_gbk_html(utf8_body), {}};
    }
    return ok_page(std::move(utf8_body));
}

}  // namespace lunvek::site
