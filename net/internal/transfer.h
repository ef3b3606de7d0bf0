// libcurl set-up shared by both request kinds.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "net/internal/reuse_key.h"
#include "net/transfer_limits.h"
#include "text/text.h"

namespace lunvek::detail {

// libcurl's global state is set up once and never torn down: an abandoned timed-request worker may still be
// inside libcurl when the process ends.
void ensure_curl_ready();

// Puts the handle on the process-wide cookie store with the cookie engine on (and on the shared DNS cache
// and TLS sessions).
void attach_cookie_store(CURL* handle);
// Puts the handle on the shared DNS cache and TLS sessions only: its cookies stay its caller's business.
void attach_shared_caches(CURL* handle);

// Gives the handle a cookie jar of its own, seeded with what the store holds now, and returns the seeded
// lines: a transfer whose response may yet be refused keeps its cookies there until write_back_cookies.
[[nodiscard]] std::vector<std::string> use_private_cookie_jar(CURL* handle);
// Writes what the transfer on `handle` added, changed or deleted in its private jar since `seeded` into the
// store, each cookie under the domain the engine recorded for it. Cookies it left alone are not touched, so
// what other requests stored meanwhile stays.
void write_back_cookies(CURL* handle, const std::vector<std::string>& seeded);

[[nodiscard]] std::string trusted_ca_file();

// One transfer with the layer's limits, collecting the body (capped) and the final response's header block.
// `cancel`, when given, is polled by libcurl and ends the transfer once set.
// It runs on its key's lane (connection_lanes.h), on the kept-alive connections of earlier transfers of an
// equal key, trusts the key's CA file, and waits its turn for one of its host's slots (host_slots.h). A
// connection a failed transfer leaves in doubt is closed by libcurl, never lent again.
class Transfer {
  public:
    Transfer(const std::atomic<bool>* cancel, ReuseKey reuse_key);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    [[nodiscard]] bool ok() const { return handle_ != nullptr; }
    // The address asked for; its host is what the per-host cap counts.
    void set_url(const std::string& url);
    [[nodiscard]] CURL* handle() const { return handle_; }

    // Header text lines, split at CR or LF; empty lines are dropped (they would end the request head).
    // A redirect to another host than the one asked (scheme, host and port) gets neither their Referer nor
    // their Cookie lines: the first address may carry a key, and the cookies are the first host's.
    void add_header_lines(const Text& header_text);
    // A raw libcurl header entry: "Name:" removes a header libcurl would add itself.
    void add_header_entry(const std::string& entry);

    // This transfer keeps at most `bytes` of body when that is below the layer's cap.
    void limit_body(std::size_t bytes);
    // The whole transfer ends after `limit` (libcurl's own timeout, on the lane as well).
    void limit_time(std::chrono::milliseconds limit);

    [[nodiscard]] CURLcode perform();
    // More body arrived than the cap: body() holds only what fitted.
    [[nodiscard]] bool body_cut() const { return body_cut_; }
    // The transfer gave up for time: its time limit, the connect timeout or a stall.
    [[nodiscard]] bool timed_out() const { return result_ == CURLE_OPERATION_TIMEDOUT; }
    // The answer broke off before its end: closed or failed in the middle, or its framing broken.
    [[nodiscard]] bool cut_short() const;

    Bytes& body() { return body_; }
    // The final response's status line and header lines, each ended by CR LF; "" when none arrived.
    [[nodiscard]] const Text& final_headers() const { return block_; }

  private:
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Runs before every request of the transfer, redirects included: picks the header lines for its host.
    static int on_request(void* self, char*, char*, int, int);
    // The developer trace's line for a transfer that failed or got an error status.
    void trace_failure() const;

    CURL* handle_ = nullptr;
    std::string url_;
    std::string origin_;  // host_of(url_)
    ReuseKey reuse_key_;
    CURLcode result_ = CURLE_FAILED_INIT;
    curl_slist* header_list_ = nullptr;
    curl_slist* other_host_list_ = nullptr;  // header_list_ without its Referer and Cookie lines
    const std::atomic<bool>* cancel_;
    TransferLimits limits_;
    Bytes body_;
    bool body_cut_ = false;
    Text block_;
    bool block_closed_ = false;
    char error_text_[CURL_ERROR_SIZE] = {};  // curl's own words for a failure
};

// The header text the way a fixed buffer of `buffer_size` bytes (ended by a zero byte) reports it: the
// text when it fits, otherwise the buffer's initial spaces.
[[nodiscard]] Text fit_header_buffer(const Text& headers, std::size_t buffer_size);

// A URL libcurl accepts, or "" when it would reject it.
[[nodiscard]] std::string checked_url(const std::string& url);

}  // namespace lunvek::detail
