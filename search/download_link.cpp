// Each hop is one request with no_redirect, so every address is checked here before it is asked (only http and
// https go out; a magnet ends the walk) and the count, the body cap and the time limit span the whole walk.
#include "search/download_link.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "net/http_request.h"
#include "net/http_status.h"
#include "text/encoding.h"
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

// The Location of a response header block, its name in any case (HTTP/2 sends it in lower case).
std::optional<std::string> location_of(const Text& headers) {
    std::optional<std::string> location;
    std::string_view rest = headers;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        if (starts_with_lower(line, "location:")) {
            location = std::string(trimmed(line.substr(9)));
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    }
    return location;
}

bool has_scheme(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(address[0]))) {
        return false;
    }
    return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// `location` read against `base` (an http or https address), as a browser reads a redirect's target.
std::string resolved(std::string_view base, std::string_view location) {
    if (has_scheme(location)) {
        return std::string(location);
    }
    const auto scheme_end = base.find("://");
    if (location.starts_with("//")) {
        return std::string(base.substr(0, scheme_end + 1)) + std::string(location);
    }
    const auto authority_end = base.find_first_of("/?#", scheme_end + 3);
    const std::string origin(base.substr(0, authority_end));
    std::string_view path = authority_end == std::string_view::npos ? std::string_view{} : base.substr(authority_end);
    path = path.substr(0, path.find_first_of("?#"));
    if (location.starts_with("/")) {
        return origin + std::string(location);
    }
    if (location.empty() || location.starts_with("#")) {
        return std::string(base.substr(0, base.find('#')));
    }
    if (location.starts_with("?")) {
        return origin + std::string(path.empty() ? "/" : path) + std::string(location);
    }
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
    return origin + directory + std::string(location);
}

std::string magnet_of(const TorrentFile& torrent) {
    std::string magnet = "magnet:?xt=urn:btih:" + torrent.info_hash + "&dn=" + url_encode(torrent.name, true);
    for (const std::string& tracker : torrent.trackers) {
        magnet += "&tr=" + url_encode(tracker, true);
    }
    return magnet;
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

}  // namespace

LinkMagnet magnet_from_download_link(const std::string& link, const std::atomic<bool>* cancel,
                                     std::chrono::milliseconds time_limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + time_limit;
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    std::string address = ascii_address(trimmed(link));
    // The indexer's cookies stay with this walk: handed from one hop to the next, never put in the store.
    std::optional<Text> cookies = Text{};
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
        options.no_redirect = true;
        options.cancel = cancel;
        options.max_body_bytes = download_link_max_bytes;
        options.time_limit = left;
        options.send_cookies = cookies;
        // A Referer would hand the address, key and all, to wherever the indexer redirects.
        options.headers = "Referer:\r\nAccept: application/x-bittorrent, */*";
        const Bytes body = http_request(address, options);
        cookies = options.send_cookies;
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
        if (status >= 300 && status < 400) {
            const std::optional<std::string> location = location_of(options.response_headers);
            if (!location || location->empty()) {
                return failed(LinkFailure::http_error, status, address);
            }
            if (starts_with_lower(*location, "magnet:")) {
                LinkMagnet result;
                // Bytes outside printable ASCII are escaped: the list and the desktop take the magnet as text.
                result.magnet = ascii_address(*location);
                result.http_status = status;
                return result;
            }
            if (redirects == download_link_max_redirects) {
                return failed(LinkFailure::too_many_redirects, status, address);
            }
            address = ascii_address(resolved(address, *location));
            continue;
        }
        if (status < 200 || status >= 300) {
            return failed(LinkFailure::http_error, status, address);
        }
        const std::optional<TorrentFile> torrent = read_torrent_file(body);
        if (!torrent) {
            return failed(LinkFailure::not_a_torrent, status, address);
        }
        LinkMagnet result;
        result.magnet = magnet_of(*torrent);
        result.http_status = status;
        return result;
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
