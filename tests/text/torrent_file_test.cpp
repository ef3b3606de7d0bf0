// What a .torrent says about itself, read by text: the trackers in their order, each once, whatever else the
// announce list holds; the creation date when there is one; the info-hash of the exact info bytes.
#include "text/torrent_file.h"

#include <gtest/gtest.h>

namespace lunvek {
namespace {

// Its SHA-1 was computed outside this program (Python's hashlib).
const std::string info = "d6:lengthi5e4:name3:raw10:name.utf-83:\xc3\xa9x12:piece lengthi16384e6:pieces0:e";
const std::string info_hash = "694d3fc4f00429e08ed120b6858954eb4ab9f0d9";

TEST(TorrentFile, TrackersDateAndHash) {
    const struct {
        std::string what, head;
        std::vector<std::string> trackers;
        std::optional<std::time_t> created;
    } cases[] = {
        {"nothing but the info", "", {}, std::nullopt},
        {"announce, then every tier, each address once",
         "8:announce3:a:113:announce-listll3:a:13:b:1el3:c:13:b:1ee13:creation datei1399334400e",
         {"a:1", "b:1", "c:1"},
         1399334400},
        {"entries of the wrong type are passed over",
         "8:announcei7e13:announce-listl3:x:1l0:i5e3:d:1ee",
         {"d:1"},
         std::nullopt},
        {"a date before 1970 is the file's business", "13:creation datei-86400e", {}, -86400},
    };
    for (const auto& c : cases) {
        const auto torrent = read_torrent_file("d" + c.head + "4:info" + info + "e");
        ASSERT_TRUE(torrent.has_value()) << c.what;
        EXPECT_EQ(torrent->info_hash, info_hash) << c.what;
        EXPECT_EQ(torrent->name, "\xc3\xa9x") << c.what;  // name.utf-8 wins over name
        EXPECT_EQ(torrent->size, 5u) << c.what;
        EXPECT_EQ(torrent->files, 1) << c.what;
        EXPECT_EQ(torrent->trackers, c.trackers) << c.what;
        EXPECT_EQ(torrent->created, c.created) << c.what;
    }
}

}  // namespace
}  // namespace lunvek
