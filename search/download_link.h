// A magnet for a Torznab row that has only a download link: the link is fetched (it points at the indexer and
// carries its key), redirects are followed by hand, and the answer is either a magnet the indexer redirects to
// or a .torrent file the magnet is made from. The key never leaves this unit: the magnet is the redirect's as
// it came or is built from the torrent alone, and the trace shows addresses without their keys.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace lunvek {

enum class LinkFailure {
    none,
    unreachable,         // no HTTP answer at all
    http_error,          // a status outside 2xx and 3xx, or a redirect without a Location
    too_large,           // more than download_link_max_bytes of body
    timed_out,           // no complete answer within the time limit, redirects included
    not_a_torrent,       // a body that is no torrent, or a link or redirect to neither http(s) nor a magnet
    too_many_redirects,  // more than download_link_max_redirects
    cancelled,           // the caller's flag was set
};

struct LinkMagnet {
    std::string magnet;  // ASCII: a redirect's magnet as sent (other bytes %-escaped), or one built from the torrent;
                         // "" on failure
    LinkFailure failure = LinkFailure::none;
    int http_status = 0;  // of the last answer, 0 without one
};

inline constexpr int download_link_max_redirects = 5;
inline constexpr std::size_t download_link_max_bytes = 10 << 20;  // a torrent larger than this is refused
inline constexpr std::chrono::seconds download_link_time_limit{30};

// Worker thread; blocks for at most `time_limit` (plus the wait for one of the host's request slots). `link`
// is UTF-8, an http or https address. Once `cancel` is set the request ends and `cancelled` comes back.
[[nodiscard]] LinkMagnet magnet_from_download_link(
    const std::string& link, const std::atomic<bool>* cancel = nullptr,
    std::chrono::milliseconds time_limit = std::chrono::milliseconds(download_link_time_limit));

// The short English words the window shows for a failure: "unreachable", "HTTP 404", "not a torrent",
// "answer too large", "timed out", "too many redirects", "cancelled"; "ok" for none.
std::string link_failure_text(const LinkMagnet& result);

}  // namespace lunvek
