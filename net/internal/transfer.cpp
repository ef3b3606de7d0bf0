// One libcurl transfer with the layer's limits: bounded connect, no endless stall, redirects only to
// http/https and at most 20 of them, a capped body, and the final response's raw header block. A request
// that fails leaves a developer trace line with curl's own error text.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "net/internal/connection_lanes.h"
#include "net/internal/host_slots.h"
#include "net/internal/transfer.h"
#include "text/trace.h"

namespace lunvek::detail {

// libcurl's TLS library frees its global state from an exit handler, under the feet of an abandoned worker
// that is still inside a request when the process ends. Asked before its first use, it leaves that state
// alone. Looked up at run time: a libcurl built on another TLS library simply lacks the symbol.
void keep_tls_state_until_exit() {
    using InitCrypto = int (*)(std::uint64_t, const void*);
    constexpr std::uint64_t no_exit_handler = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT
    if (const auto init = reinterpret_cast<InitCrypto>(::dlsym(RTLD_DEFAULT, "OPENSSL_init_crypto"))) {
        init(no_exit_handler, nullptr);
    }
}

void ensure_curl_ready() {
    static std::once_flag once;
    std::call_once(once, [] {
        keep_tls_state_until_exit();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

std::string checked_url(const std::string& url) {
    ensure_curl_ready();
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return {};
    }
    const CURLUcode result = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    curl_url_cleanup(parsed);
    if (result != CURLUE_OK) {
        if (trace_enabled()) {
            trace("request not made, curl rejects the address " + trace_bytes(without_secrets(url), 200) + ": " +
                  curl_url_strerror(result));
        }
        return {};
    }
    return url;
}

Text fit_header_buffer(const Text& headers, std::size_t buffer_size) {
    if (!headers.empty() && headers.size() + 1 <= buffer_size) {
        return headers;
    }
    return Text(buffer_size, ' ');
}

Transfer::Transfer(const std::atomic<bool>* cancel, ReuseKey reuse_key)
    : reuse_key_(std::move(reuse_key)), cancel_(cancel), limits_(transfer_limits()) {
    ensure_curl_ready();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        trace("request not made: curl could not make a handle");
        return;
    }
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_text_);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    // HTTP/1.1 over TLS as well. With HTTP/2 offered, Debian 12's libcurl (7.88) now and then left a stream
    // whose last bytes had come waiting until the stall limit ended it: about one search in twelve took 36 s
    // instead of a third of a second through an HTTP/2 front at 50 ms. Kept-alive connections side by side
    // carry the four pages in flight as fast, and none stalled in 40 searches on the same link.
    curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 20L);
    // A connection idle this long is closed rather than trusted with a request.
    curl_easy_setopt(handle_, CURLOPT_MAXAGE_CONN, static_cast<long>(limits_.idle_connection_time.count()));
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect_timeout.count()));
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.stall_time.count()));
    // Direct unless a caller names a proxy: the environment's proxy settings are not ours to follow.
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!reuse_key_.ca_file.empty()) {
        curl_easy_setopt(handle_, CURLOPT_CAINFO, reuse_key_.ca_file.c_str());
        curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, &Transfer::on_request);
    curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this);
    if (cancel_ != nullptr) {
        curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
        curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
    }
}

Transfer::~Transfer() {
    curl_easy_cleanup(handle_);  // the connections stay with the lane
    curl_slist_free_all(header_list_);
    curl_slist_free_all(other_host_list_);
}

void Transfer::set_url(const std::string& url) {
    url_ = url;
    origin_ = host_of(url_);
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
}

namespace {

// The header's name, without the ":" or ";" that ends it, is `name` in any case.
bool names_header(std::string_view entry, std::string_view name) {
    if (entry.size() <= name.size() || (entry[name.size()] != ':' && entry[name.size()] != ';')) {
        return false;
    }
    return std::equal(name.begin(), name.end(), entry.begin(),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

void append_entry(curl_slist*& list, const std::string& entry) {
    if (curl_slist* grown = curl_slist_append(list, entry.c_str())) {
        list = grown;
    }
}

}  // namespace

void Transfer::add_header_entry(const std::string& entry) {
    append_entry(header_list_, entry);
    if (!names_header(entry, "referer") && !names_header(entry, "cookie")) {
        append_entry(other_host_list_, entry);
    }
}

void Transfer::add_header_lines(const Text& header_text) {
    std::string line;
    const auto flush = [&] {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
            // libcurl reads "Name:" as "leave this header out" and sends "Name;" as the empty header.
            line.resize(colon);
            line += ';';
        }
        if (!line.empty()) {
            add_header_entry(line);
        }
        line.clear();
    };
    for (const char c : header_text) {
        if (c == '\r' || c == '\n') {
            flush();
        } else {
            line += c;
        }
    }
    flush();
}

void Transfer::limit_body(std::size_t bytes) {
    limits_.max_body_bytes = std::min(limits_.max_body_bytes, bytes);
}

void Transfer::limit_time(std::chrono::milliseconds limit) {
    // 0 would mean "no limit" to libcurl: a limit already spent is the shortest it takes.
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, limit.count())));
}

CURLcode Transfer::perform() {
    if (handle_ == nullptr) {
        return CURLE_FAILED_INIT;
    }
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, header_list_);
    error_text_[0] = '\0';
    const HostSlot slot(host_of(url_), cancel_);
    result_ = slot.held() ? run_on_lane(handle_, reuse_key_, cancel_) : CURLE_ABORTED_BY_CALLBACK;
    if (trace_enabled()) {
        trace_failure();
    }
    return result_;
}

bool Transfer::cut_short() const {
    switch (result_) {
        case CURLE_PARTIAL_FILE:  // closed before Content-Length or the last chunk
        case CURLE_RECV_ERROR:    // reset, a TLS record broken off, a chunk that does not parse
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

void Transfer::trace_failure() const {
    const char* address = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &address);
    const std::string where = trace_bytes(without_secrets(address != nullptr ? address : ""), 200);
    if (result_ == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            trace("request to " + where + " answered with status " + std::to_string(status));
        }
        return;
    }
    if (result_ == CURLE_ABORTED_BY_CALLBACK && cancel_ != nullptr && cancel_->load()) {
        return;  // given up by its caller, who said so
    }
    const char* words = error_text_[0] != '\0' ? error_text_ : curl_easy_strerror(result_);
    trace("request to " + where + " failed: " + words + " (curl error " + std::to_string(static_cast<int>(result_)) +
          ")");
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    const size_t room =
        transfer->limits_.max_body_bytes - std::min(transfer->limits_.max_body_bytes, transfer->body_.size());
    transfer->body_.append(data, std::min(bytes, room));
    if (bytes > room) {
        transfer->body_cut_ = true;
        return 0;  // ends the transfer; what was kept is the body
    }
    return bytes;
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Every response of a redirect chain begins with its status line; only the last one is reported.
    if (line.substr(0, 5) == "HTTP/") {
        transfer->block_.clear();
        transfer->block_closed_ = false;
    } else if (transfer->block_closed_) {
        return bytes;  // trailers after a chunked body are not part of the header block
    }
    if (line.empty()) {
        transfer->block_closed_ = true;
        return bytes;
    }
    if (transfer->block_.size() + line.size() + 2 > transfer->limits_.max_header_block_bytes) {
        return 0;
    }
    transfer->block_.append(line);
    transfer->block_.append("\r\n");
    return bytes;
}

int Transfer::on_request(void* self, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(self);
    const char* address = nullptr;
    curl_easy_getinfo(transfer->handle_, CURLINFO_EFFECTIVE_URL, &address);
    const bool elsewhere = address != nullptr && address != transfer->url_ && host_of(address) != transfer->origin_;
    // libcurl reads the list anew for every request it sends, and sends this one's after this returns.
    curl_easy_setopt(transfer->handle_, CURLOPT_HTTPHEADER,
                     elsewhere ? transfer->other_host_list_ : transfer->header_list_);
    return CURL_PREREQFUNC_OK;
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(self);
    return transfer->cancel_->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace lunvek::detail
