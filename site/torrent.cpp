// The folder of torrents the site serves besides its catalogue; the bencode itself is text's to read.
#include "site/torrent.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "text/torrent_file.h"

namespace lunvek::site {

namespace {

// Files larger than 16 MiB are skipped before any byte is read.
constexpr std::uintmax_t max_torrent_bytes = 16u << 20;

std::string utc_date(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // A time gmtime_r cannot convert, or a year outside 1 to 9999 that would not fit four digits,
    // is written "-", like a torrent with no creation date.
    if (!gmtime_r(&time, &parts) || parts.tm_year + 1900 < 1 || parts.tm_year + 1900 > 9999) {
        return "-";
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return buffer;
}

}  // namespace

std::optional<Entry> read_torrent(std::string_view data) {
    std::optional<TorrentFile> torrent = read_torrent_file(data);
    // The site's entries are named by their version 1 info-hash; a version 2 torrent alone has none.
    if (!torrent || torrent->info_hash.empty()) {
        return std::nullopt;
    }
    Entry entry;
    entry.name = std::move(torrent->name);
    entry.size = torrent->size;
    entry.file_count = static_cast<std::uint64_t>(torrent->files);
    entry.date = torrent->created ? utc_date(*torrent->created) : "-";
    entry.hash = std::move(torrent->info_hash);
    return entry;
}

// Collects the .torrent paths first and reads them afterwards in sorted order. A file that cannot
// be sized, read or parsed, or that the catalogue's add refuses, is skipped without stopping the
// scan.
int add_torrent_folder(Catalogue& catalogue, const std::string& folder) {
    namespace fs = std::filesystem;
    int added = 0;
    std::error_code error;
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->path().extension() == ".torrent" && it->is_regular_file(ignored)) {
            paths.push_back(it->path());
        }
    }
    // Directory order is arbitrary; sorted paths keep the served order stable between runs.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        std::error_code size_error;
        const auto size = fs::file_size(path, size_error);
        if (size_error || size > max_torrent_bytes) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::string data(static_cast<size_t>(size), '\0');
        // If fewer bytes than the measured size can be read, for instance because the file shrank,
        // the file is skipped.
        if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
            continue;
        }
        auto entry = read_torrent(data);
        if (!entry) {
            continue;
        }
        // The entry keeps the file's exact bytes, which answer_download sends for /dl/ instead of
        // a magnet redirect.
        entry->torrent = std::move(data);
        if (catalogue.add(std::move(*entry))) {
            ++added;
        }
    }
    return added;
}

}  // namespace lunvek::site
