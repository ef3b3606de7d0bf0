// The worker side of a timed request: takes the request record from the hand-off buffer, makes the request
// with its own profile, writes the result record and stores the response's cookies.
#include "net/internal/timed_request_worker.h"

#include <string>
#include <tuple>
#include <vector>

#include "net/cookie_store.h"
#include "net/internal/transfer.h"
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

// The host of an address as libcurl reads it: user-info and port are not part of it ("http://a:@b/" is b's).
Text curl_host(const char* address) {
    Text host;
    CURLU* parsed = curl_url();
    if (parsed == nullptr || address == nullptr) {
        curl_url_cleanup(parsed);
        return host;
    }
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, address, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr) {
        host = to_lower(part);
    }
    curl_free(part);
    curl_url_cleanup(parsed);
    return host;
}

// True when the transfer ended at the host it was sent to, after any redirects.
bool ended_at(CURL* handle, const std::string& target) {
    const char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK) {
        return false;
    }
    const Text final_host = curl_host(effective);
    return !final_host.empty() && final_host == curl_host(target.c_str());
}

// Each only when given (the caller empties blank ones); libcurl keeps its own copies of the texts.
void set_proxy_and_credentials(CURL* handle, const std::string& proxy, const std::string& user,
                               const std::string& password) {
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
}

// HEAD asks for no body, GET sends none, any other method sends the post text, which libcurl reads from
// `request` while the transfer runs.
void set_method(CURL* handle, const TimedRequest& request) {
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_text.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.post_text.c_str());
        if (request.method != "POST") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    }
}

void write_result(HandoffBuffer& buffer, const Text& response_headers, const Bytes& body) {
    buffer.seek(0);
    buffer.write_text(result_marker);
    buffer.write_text(response_headers);
    buffer.write_bytes(body);
}

// The cookies of a response that is kept go to the store.
void keep_cookies(CURL* handle, const std::vector<std::string>& seeded, const std::string& target, const Text& host,
                  const Text& response_headers) {
    // Every step of a redirect chain keeps its cookies under its own host, as the engine recorded them.
    write_back_cookies(handle, seeded);
    // The cookie step stores the final response's cookies for the host asked, but only when that host
    // answered: after a redirect to another host they are that host's.
    if (ended_at(handle, target)) {
        for (const SetCookie& cookie : set_cookies(response_headers)) {
            store_cookie(host, cookie.name, cookie.data);
        }
    }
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
    Transfer transfer(&shared->cancelled, make_reuse_key(RequestKind::timed, proxy, user, password));
    if (target.empty() || !transfer.ok()) {
        return false;
    }
    CURL* handle = transfer.handle();
    transfer.set_url(target);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, timed_user_agent);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    set_proxy_and_credentials(handle, proxy, user, password);
    // The transfer's cookies wait in a jar of its own: those of a response that is not kept (a header block
    // that does not fit, a caller that gave up) never reach the store, and nothing another request stores
    // meanwhile is taken back.
    const std::vector<std::string> seeded = use_private_cookie_jar(handle);
    const Text headers = completed_headers(request);
    transfer.add_header_lines(headers);
    transfer.add_header_entry("Expect:");
    if (find_text(headers, "Content-Type:", 1, true) == -1) {
        transfer.add_header_entry("Content-Type:");  // libcurl would add one for a body
    }
    set_method(handle, request);

    std::ignore = transfer.perform();  // a failure shows as a short body and a missing header block

    const Text response_headers = fit_header_buffer(transfer.final_headers(), response_header_buffer);
    // Under the lock that the caller takes to give up: a response whose cookies are written was complete
    // before the caller stopped waiting.
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled) {
        return false;  // abandoned: nothing of this request may reach anyone any more
    }
    write_result(shared->buffer, response_headers, transfer.body());
    if (response_headers != transfer.final_headers()) {
        return true;  // the header block did not fit the buffer: no cookie of it is kept
    }
    keep_cookies(handle, seeded, target, parts.host, transfer.final_headers());
    return true;
}

}  // namespace lunvek::detail
