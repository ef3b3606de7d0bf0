// The worker side of a timed request: takes the request record from the hand-off buffer, makes the request
// with its own profile, writes the result record and stores the response's cookies.
#include "net/timed_request_worker.h"

#include <tuple>

#include "net/cookie_store.h"
#include "net/curl_session.h"
#include "net/url.h"

namespace lunvek::detail {

namespace {

constexpr const char* timed_user_agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* timed_accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr std::size_t response_header_buffer = 1024;

struct TimedRequest {
    Text url, method, post_text, headers, proxy, user_name, password;
};

bool is_blank(const Text& text) {
    return remove_all_spaces(text).empty();
}

bool take_request(TimedRequestShared& shared, TimedRequest& request) {
    std::lock_guard lock(shared.mutex);
    HandoffBuffer& buffer = shared.buffer;
    buffer.seek(0);
    Text marker;
    buffer.read_text(marker);
    if (marker != request_marker) {
        return false;
    }
    for (Text* field : {&request.url, &request.method, &request.post_text, &request.headers, &request.proxy,
                        &request.user_name, &request.password}) {
        buffer.read_text(*field);
    }
    buffer.clear();
    return true;
}

Text completed_headers(const TimedRequest& request) {
    Text headers = request.headers;
    if (find_text(headers, "Accept: ", 1, true) == -1) {
        headers += timed_accept;
    }
    if (find_text(headers, "Referer: ", 1, true) == -1) {
        headers += "Referer: " + request.url + "\r\n";
    }
    if (find_text(headers, "Accept-Language: ", 1, true) == -1) {
        headers += "Accept-Language: zh-cn\r\n";
    }
    // A HEAD request goes without a body (libcurl sends none), so it declares none either: a server would
    // otherwise wait for bytes that never come.
    if (request.method != "GET" && request.method != "HEAD") {
        if (!request.post_text.empty()) {
            headers += "Content-Type: application/x-www-form-urlencoded\r\n";
        }
        headers += "Content-Length: " + std::to_string(request.post_text.size()) + "\r\n";
    }
    return headers;
}

struct SetCookie {
    Text name, data;
};

// The "Set-Cookie: name=data" lines of a header block, attributes included in the data.
std::vector<SetCookie> set_cookies(const Text& response_headers) {
    std::vector<SetCookie> cookies;
    if (find_text(response_headers, "Set-Cookie: ", 1, true) == -1) {
        return cookies;
    }
    for (const Text& line : split_text(response_headers, "\r\n")) {
        if (find_text(line, "Set-Cookie: ", 1, true) == -1) {
            continue;
        }
        const Text rest = text_right(line, text_length(line) - 12);
        const int equals = find_text(rest, "=");
        cookies.push_back({equals == -1 ? rest : text_left(rest, equals - 1),
                           equals == -1 ? Text{} : text_right(rest, text_length(rest) - equals)});
    }
    return cookies;
}

// The host the transfer ended at, after any redirects.
Text final_host(CURL* handle) {
    const char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || effective == nullptr) {
        return {};
    }
    return split_http_url(effective).host;
}

}  // namespace

bool timed_request_worker(const std::shared_ptr<TimedRequestShared>& shared) {
    if (!shared) {
        return false;
    }
    TimedRequest request;
    if (!take_request(*shared, request)) {
        return false;
    }
    request.method = to_upper(request.method.empty() ? Text("GET") : request.method);
    const SplitUrl parts = split_http_url(request.url);
    // Plain HTTP whatever the scheme says: this profile never speaks TLS.
    const std::string target = checked_url("http://" + parts.host + ":" + std::to_string(parts.port) + parts.path);
    // Calls with the same proxy and credentials reuse each other's kept-alive connections. A call given up on
    // keeps its handle until its transfer ends; cut short by the cancel flag, the handle and its connection
    // go with it, so nobody else ever reads the rest of that response.
    const std::string proxy = is_blank(request.proxy) ? std::string{} : request.proxy;
    const std::string user = is_blank(request.user_name) ? std::string{} : request.user_name;
    const std::string password = is_blank(request.password) ? std::string{} : request.password;
    Transfer transfer(&shared->cancelled, "timed\n" + proxy + "\n" + user + "\n" + password);
    if (target.empty() || !transfer.ok()) {
        return false;
    }
    CURL* handle = transfer.handle();
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, timed_user_agent);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    if (!proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    }
    if (!user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
    }
    if (!password.empty()) {
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    }
    attach_cookie_store(handle);

    const Text headers = completed_headers(request);
    transfer.add_header_lines(headers);
    transfer.add_header_entry("Expect:");
    if (find_text(headers, "Content-Type:", 1, true) == -1) {
        transfer.add_header_entry("Content-Type:");  // libcurl would add one for a body
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_text.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.post_text.c_str());
        if (request.method != "POST") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    }

    // libcurl's cookie engine keeps every cookie a response sets, under that response's host; the cookie
    // step below decides about the final response's, so the engine's part is taken back where it says no.
    const TextArray cookies_before = stored_cookies();
    std::ignore = transfer.perform();  // a failure shows as a short body and a missing header block

    const Text response_headers = fit_header_buffer(transfer.final_headers(), response_header_buffer);
    {
        std::lock_guard lock(shared->mutex);
        if (shared->cancelled) {
            return false;  // abandoned: nothing of this request may reach anyone any more
        }
        HandoffBuffer& buffer = shared->buffer;
        buffer.seek(0);
        buffer.write_text(result_marker);
        buffer.write_text(response_headers);
        buffer.write_bytes(transfer.body());
    }
    if (shared->cancelled) {
        return true;
    }
    const std::vector<SetCookie> cookies = set_cookies(transfer.final_headers());
    if (response_headers != transfer.final_headers()) {
        // The header block did not fit the buffer: no cookie of it is kept.
        TextArray names;
        for (const SetCookie& cookie : cookies) {
            names.push_back(trim_both_ends(cookie.name));
        }
        if (!names.empty()) {
            revert_cookies(cookies_before, names);
        }
        return true;
    }
    // Only for the host asked: after a redirect to another host, the cookies are that host's, and the
    // cookie engine has stored them for it.
    if (to_lower(final_host(handle)) == to_lower(parts.host)) {
        for (const SetCookie& cookie : cookies) {
            store_cookie(parts.host, cookie.name, cookie.data);
        }
    }
    return true;
}

}  // namespace lunvek::detail
