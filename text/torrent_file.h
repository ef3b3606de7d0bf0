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
    std::string info_hash;  // SHA-1 of the exact bencoded info dictionary: 40 lower-case hex digits
    std::string name;       // UTF-8: name.utf-8 when it is well-formed, else name with bad bytes as U+FFFD
    std::uint64_t size = 0;
    int files = 1;
    std::optional<std::time_t> created;  // "creation date", seconds since 1970 as the file gives it
    std::vector<std::string> trackers;   // announce, then announce-list tier by tier, each address once
};

// No value for anything malformed: bencode errors, trailing bytes, no info dictionary, no name, a file without
// a length, an empty file list.
[[nodiscard]] std::optional<TorrentFile> read_torrent_file(std::string_view data);

}  // namespace lunvek
