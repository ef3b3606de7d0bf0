// Reading .torrent files: a small bencode reader with bounded depth and node count that refuses malformed
// input quietly, and what a torrent says about itself. Pure functions, any thread; the demo site's folder of
// torrents and the search's download links read torrents alike.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lunvek {

struct TorrentFile {
    // Of the exact bencoded info dictionary, in lower-case hex: the SHA-1 (40 digits) of a version 1 or hybrid
    // torrent, the SHA-256 (64 digits) of a version 2 or hybrid one; "" for the version it is not.
    std::string info_hash;
    std::string info_hash_v2;
    std::string name;  // UTF-8: name.utf-8 when it is well-formed, else name with bad bytes as U+FFFD
    std::uint64_t size = 0;
    int files = 1;
    std::optional<std::time_t> created;  // "creation date", seconds since 1970 as the file gives it
    std::vector<std::string> trackers;   // announce, then announce-list tier by tier, each address once
};

// No value for anything malformed: bencode errors, trailing bytes, no info dictionary, no name, a file without
// a length, an empty file list, neither version 1 files nor a version 2 file tree (with "meta version" 2).
[[nodiscard]] std::optional<TorrentFile> read_torrent_file(std::string_view data);

// magnet:?xt=urn:btih:HASH (version 1), xt=urn:btmh:1220HASH (version 2), both for a hybrid, then &dn=NAME and
// &tr=TRACKER for each tracker.
[[nodiscard]] std::string torrent_magnet(const TorrentFile& torrent);

}  // namespace lunvek
