// Request handling of the demo search site, without sockets: a request (method, raw target, Host header)
// in, a response out. The server program adds only the transport and its test switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/catalogue.h"

namespace lunvek::site {

// How the result pages are written; every other page is the same in all of them.
enum class Layout {
    demo,     // the built-in markup the desktop tool reads
    alt,      // the alternative table markup (alt_pages.h), UTF-8
    alt_gbk,  // the alternative markup sent as GBK, keywords read as GBK
};

struct SiteOptions {
    int port = 0;  // the port actually listened on: the only one a request's Host may name, unless any_port
    // A relay on another loopback port stands in front (benchmarks): the Host's name is still checked, its
    // port is not.
    bool any_port = false;
    std::string scheme = "http";  // of the detail links: "https" when the pages are served over TLS
    int results_per_page = 20;
    int hot_count = 8;
    std::string version_date = "20150117";
    int fail_page = 0;            // a result page number answered with 500 and no body; 0 for none
    std::string apikey;           // the key every /api and /dl/ request must carry; empty: any key or none is accepted
    bool torznab_magnets = true;  // false: /api items carry only their download link, as many indexers send them
    Layout layout = Layout::demo;
};

struct SiteRequest {
    std::string method;  // "GET", "HEAD", "POST", ...
    std::string target;  // raw path and query, as sent
    std::string host;    // the Host header, may be empty
};

// Whether `host` names this server as a loopback client would: 127.0.0.1, localhost or [::1] with `port`.
// A web page that points a name of its own at 127.0.0.1 (DNS rebinding) sends that name and is refused.
bool is_local_host(std::string_view host, int port);

struct SiteResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::string allow;          // the Allow header of a 405 answer
    std::string location = {};  // the Location header of a redirect
};

// One search as the result pages answer it, from the raw (still percent-encoded) keyword of a query.
struct KeywordSearch {
    std::optional<std::string> keyword;  // decoded UTF-8; no value when the raw keyword does not decode
    std::vector<std::u32string> words;   // folded words of the keyword
    std::vector<size_t> matches;         // catalogue indices of every match, in catalogue order
};
// `gbk`: the raw keyword holds GBK bytes rather than UTF-8.
KeywordSearch search_keyword(const Catalogue& catalogue, std::string_view raw, bool gbk = false);

// Raw value of the first `name=` parameter of a query string, undecoded.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name);

// The popular searches the home page offers, in page order; every one gives results in the bundled catalogue.
const std::vector<std::string>& popular_searches();

class Site {
  public:
    Site(const Catalogue& catalogue, SiteOptions options);
    // A request whose Host is not is_local_host for the port listened on gets 421 and no content.
    [[nodiscard]] SiteResponse handle(const SiteRequest& request) const;

  private:
    [[nodiscard]] SiteResponse search(const std::string& query, const std::string& host) const;
    // A page of the alternative layout, sent in the layout's encoding.
    [[nodiscard]] SiteResponse alt_page(std::string utf8_body) const;

    const Catalogue& catalogue_;
    SiteOptions options_;
    std::string home_page_;
};

}  // namespace lunvek::site
