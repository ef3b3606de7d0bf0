// .torrent files as catalogue entries (text/torrent_file.h reads them), and the scan of a folder of torrents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "site/catalogue.h"

namespace lunvek::site {

// The entry a torrent describes: info-hash = SHA-1 of the exact bencoded info dictionary; name (name.utf-8
// when present), total size, file count, creation date (UTC). No value for anything malformed.
[[nodiscard]] std::optional<Entry> read_torrent(std::string_view data);

// Adds every readable .torrent file under `folder` (recursively). Returns the number added.
int add_torrent_folder(Catalogue& catalogue, const std::string& folder);

}  // namespace lunvek::site
