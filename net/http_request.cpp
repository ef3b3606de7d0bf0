// http_request on libcurl. Calls with the same proxy and cookie handling reuse each other's keep-alive
// connections (HTTP/1.1: one call at a time per connection; HTTP/2: any number of calls on one); calls on
// different threads share the process-wide cookie store, DNS cache and TLS sessions.
#include "net/http_request.h"

#include <tuple>

#include "net/cookie_merge.h"
#include "net/internal/transfer.h"
#include "net/url.h"
#include "text/extract.h"

namespace lunvek {

const char* const default_user_agent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Norvu; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";

namespace {

constexpr std::size_t response_header_buffer = 5000;

// The agent named in the header text, or the default. Never carries a line end: it becomes a header line.
Text agent_from_headers(const Text& headers) {
    if (find_text(headers, "User-Agent:", 1, true) == -1) {
        return default_user_agent;
    }
    Text agent = trim_both_ends(text_between(headers, "User-Agent:", "\r\n"));
    if (agent.empty()) {
        agent = header_value(headers);
    }
    return agent.substr(0, agent.find_first_of("\r\n"));
}

void add_default_line(Text& headers, const Text& line) {
    headers += headers.empty() ? line : "\r\n" + line;
}

void complete_headers(Text& headers, const Text& url, const HttpRequestOptions& options) {
    if (!options.no_referer && find_text(headers, "Referer:") == -1) {
        add_default_line(headers, "Referer: " + url);
    }
    if (find_text(headers, "Accept:") == -1) {
        add_default_line(headers, "Accept: */*");
    }
    if (find_text(headers, "Accept-Language:") == -1) {
        add_default_line(headers, "Accept-Language: zh-cn");
    }
    if (find_text(headers, "Content-Type:") == -1) {
        add_default_line(headers, "Content-Type: application/x-www-form-urlencoded");
    }
    if (options.send_cookies && !options.send_cookies->empty()) {
        add_default_line(headers, "Cookie: " + *options.send_cookies);
    }
}

void scan_response_headers(HttpRequestOptions& options) {
    options.returned_cookies.clear();
    for (const Text& line : split_text(options.response_headers, "\r\n")) {
        if (find_text(line, "Location:") != -1) {
            options.redirect_url = header_value(line);
        }
        if (find_text(line, "Set-Cookie") != -1) {
            options.returned_cookies += trim_both_ends(text_between(line, "Set-Cookie:", ";")) + "; ";
        }
    }
    options.returned_cookies = text_left(options.returned_cookies, text_length(options.returned_cookies) - 2);
}

// Every method but 0 sends a body: 1 as a POST, any other as a GET that carries one. libcurl reads the body
// from options.post_bytes while the transfer runs.
void set_body(CURL* handle, HttpRequestOptions& options) {
    if (options.method == 0) {
        return;
    }
    if (options.post_bytes.empty()) {
        options.post_bytes = text_to_bytes(options.post_text);
    }
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.post_bytes.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, options.post_bytes.data());
    if (options.method != 1) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    }
}

}  // namespace

Bytes http_request(const Text& url, HttpRequestOptions& options) {
    options.body_cut = false;
    options.timed_out = false;
    options.cut_short = false;
    const bool secure = to_lower(text_left(url, 5)) == "https";
    const std::string target = detail::checked_url(std::string(secure ? "https://" : "http://") + url_host(url) + ":" +
                                                   std::to_string(url_port(url)) + url_path(url));
    // The proxy is named for plain HTTP only; "" names none.
    const std::string proxy = options.proxy && !secure ? *options.proxy : std::string{};
    const bool own_cookies = options.send_cookies.has_value();
    const auto kind = own_cookies ? detail::RequestKind::own_cookies : detail::RequestKind::cookie_store;
    detail::Transfer transfer(options.cancel, detail::make_reuse_key(kind, proxy));
    if (target.empty() || !transfer.ok()) {
        return {};
    }
    CURL* handle = transfer.handle();
    transfer.set_url(target);
    if (options.max_body_bytes) {
        transfer.limit_body(*options.max_body_bytes);
    }
    if (options.time_limit) {
        transfer.limit_time(*options.time_limit);
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent_from_headers(options.headers).c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.no_redirect ? 0L : 1L);
    if (!proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    }
    if (own_cookies) {
        detail::attach_shared_caches(handle);
    } else {
        detail::attach_cookie_store(handle);
    }

    complete_headers(options.headers, url, options);
    transfer.add_header_lines(options.headers);
    transfer.add_header_entry("Expect:");  // the body goes out at once, as browsers send it

    set_body(handle, options);

    std::ignore = transfer.perform();  // told by the flags below and by a missing header block
    options.body_cut = transfer.body_cut();
    options.timed_out = transfer.timed_out();
    options.cut_short = transfer.cut_short();

    options.response_headers = detail::fit_header_buffer(transfer.final_headers(), response_header_buffer);
    scan_response_headers(options);
    if (options.send_cookies) {
        merge_cookies(*options.send_cookies, options.returned_cookies);
    }
    return std::move(transfer.body());
}

Bytes http_request(const Text& url, int method) {
    HttpRequestOptions options;
    options.method = method;
    return http_request(url, options);
}

}  // namespace lunvek
