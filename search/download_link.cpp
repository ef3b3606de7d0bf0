// Each hop is one request with no_redirect, so every address is checked here before it is asked (only http and
// https go out; a magnet ends the walk) and the count, the body cap and the time limit span the whole walk.
#include "search/download_link.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "net/http_request.h"
#include "net/http_status.h"
#include "net/url.h"
#include "text/torrent_file.h"
#include "text/trace.h"

namespace lunvek {

namespace {

bool starts_with_lower(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

bool is_web_address(std::string_view address) {
    return starts_with_lower(address, "http://") || starts_with_lower(address, "https://");
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An address fit for the request line: raw UTF-8, spaces and control bytes percent-encoded, the rest as given.
std::string ascii_address(std::string_view address) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7F) {
            out.push_back(c);
        } else {
            out += {'%', digits[b >> 4], digits[b & 0x0F]};
        }
    }
    return out;
}

// Where a hop's request goes: its scheme, host and port, read as the request reads them.
std::string origin_of(const std::string& address) {
    const bool secure = starts_with_lower(address, "https://");
    return std::string(secure ? "https://" : "http://") + url_host(address) + ":" + std::to_string(url_port(address));
}

LinkMagnet failed(LinkFailure failure, int http_status, std::string_view address) {
    LinkMagnet result;
    result.failure = failure;
    result.http_status = http_status;
    if (trace_enabled() && failure != LinkFailure::cancelled) {
        trace("download link " + trace_bytes(without_secrets(address), 200) +
              " gave no magnet: " + link_failure_text(result));
    }
    return result;
}

LinkMagnet found(std::string magnet, int http_status) {
    LinkMagnet result;
    result.magnet = std::move(magnet);
    result.http_status = http_status;
    return result;
}

// One hop of the walk: a request that follows no redirect, with the cookies `jar` holds for this host, which
// then holds what the answer set too.
Bytes ask_hop(const std::string& address, const std::atomic<bool>* cancel, std::chrono::milliseconds left, Text& jar,
              HttpRequestOptions& options) {
    options.no_redirect = true;
    options.cancel = cancel;
    options.max_body_bytes = download_link_max_bytes;
    options.time_limit = left;
    options.send_cookies = jar;
    // A Referer would hand the address, key and all, to wherever the indexer redirects.
    options.no_referer = true;
    options.headers = "Accept: application/x-bittorrent, */*";
    Bytes body = http_request(address, options);
    jar = *options.send_cookies;
    return body;
}

// The walk's last answer: a torrent file, whose magnet is made from it.
LinkMagnet torrent_answer(const Bytes& body, int status, std::string_view address) {
    if (status < 200 || status >= 300) {
        return failed(LinkFailure::http_error, status, address);
    }
    const std::optional<TorrentFile> torrent = read_torrent_file(body);
    if (!torrent) {
        return failed(LinkFailure::not_a_torrent, status, address);
    }
    return found(torrent_magnet(*torrent), status);
}

}  // namespace

LinkMagnet magnet_from_download_link(const std::string& link, const std::atomic<bool>* cancel,
                                     std::chrono::milliseconds time_limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + time_limit;
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    std::string address = ascii_address(trimmed(link));
    // The cookies each host set on this walk go back to that host only, and never into the store: the
    // indexer's session must not reach the host it redirects to.
    std::map<std::string, Text> cookies;
    for (int redirects = 0;; ++redirects) {
        if (!is_web_address(address)) {
            return failed(LinkFailure::not_a_torrent, 0, address);
        }
        if (cancelled()) {
            return failed(LinkFailure::cancelled, 0, address);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return failed(LinkFailure::timed_out, 0, address);
        }
        HttpRequestOptions options;
        const Bytes body = ask_hop(address, cancel, left, cookies[origin_of(address)], options);
        const int status = response_status(options.response_headers);
        if (cancelled()) {
            return failed(LinkFailure::cancelled, status, address);
        }
        if (options.timed_out) {
            return failed(LinkFailure::timed_out, status, address);
        }
        // A cut body is never read as a torrent: it would be another torrent, or none.
        if (options.body_cut || body.size() > download_link_max_bytes) {
            return failed(LinkFailure::too_large, status, address);
        }
        if (status == 0) {
            return failed(LinkFailure::unreachable, 0, address);
        }
        if (status < 300 || status >= 400) {
            return torrent_answer(body, status, address);
        }
        const std::optional<std::string> location = response_location(options.response_headers);
        if (!location || location->empty()) {
            return failed(LinkFailure::http_error, status, address);
        }
        if (starts_with_lower(*location, "magnet:")) {
            // Bytes outside printable ASCII are escaped: the list and the desktop take the magnet as text.
            return found(ascii_address(*location), status);
        }
        if (redirects == download_link_max_redirects) {
            return failed(LinkFailure::too_many_redirects, status, address);
        }
        std::string next = resolve_location(address, ascii_address(*location));
        if (!is_web_address(next)) {
            return failed(LinkFailure::not_a_torrent, status, address);  // ftp:, a scheme curl refuses...
        }
        address = std::move(next);
    }
}

std::string link_failure_text(const LinkMagnet& result) {
    switch (result.failure) {
        case LinkFailure::none:
            return "ok";
        case LinkFailure::unreachable:
            return "unreachable";
        case LinkFailure::http_error:
            return "HTTP " + std::to_string(result.http_status);
        case LinkFailure::too_large:
            return "answer too large";
        case LinkFailure::timed_out:
            return "timed out";
        case LinkFailure::not_a_torrent:
            return "not a torrent";
        case LinkFailure::too_many_redirects:
            return "too many redirects";
        case LinkFailure::cancelled:
            return "cancelled";
    }
    return "not a torrent";
}

}  // namespace lunvek
