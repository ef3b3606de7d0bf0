// The demo site's Torznab API (/api): capabilities and keyword search as RSS 2.0 with torznab:attr items,
// answering from the same catalogue and the same keyword search as the result pages.
#pragma once

#include <string>
#include <string_view>

#include "site/catalogue.h"
#include "site/site.h"

namespace lunvek::site {

struct TorznabRequest {
    std::string_view query;   // raw query string of the /api request, undecoded
    std::string base;         // "http://host:port" of the detail links, no trailing slash
    std::string_view apikey;  // the key required of every request; empty: none required
    bool magnets = true;      // false: items carry their download link alone, no magneturl and no infohash
};

// Errors are Torznab error documents with status 200, as indexer proxies answer them.
[[nodiscard]] SiteResponse answer_torznab(const Catalogue& catalogue, const TorznabRequest& request);

// The download link of an item (/dl/<hash>, with the key): the .torrent file of an entry read from one, else a
// 302 to the entry's magnet (a catalogue entry's hash is a sample value: no torrent has it). A wrong key gets
// 403, as indexers answer a download with a stale key.
[[nodiscard]] SiteResponse answer_download(const Entry& entry, const TorznabRequest& request);

// Text for XML element content and attribute values: & < > " ' escaped, tab and line ends as references,
// and every code point XML 1.0 cannot carry (other control characters, U+FFFE, U+FFFF) as U+FFFD.
std::string xml_escape(std::string_view utf8);

// "Sun, 12 Jun 2022 00:00:00 +0000" for "2022-06-12"; empty for anything that is not such a date.
std::string rfc822_date(std::string_view iso_date);

}  // namespace lunvek::site
