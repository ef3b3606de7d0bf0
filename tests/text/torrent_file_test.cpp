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

// Version 2 describes files in a tree and is named by the SHA-256 of its info dictionary; a hybrid carries the
// version 1 fields too and has both names. The hashes were computed outside this program (Python's hashlib).
TEST(TorrentFile, Version2AndHybridTorrentsGiveTheirMagnets) {
    const std::string root = "11:pieces root32:" + std::string(32, 'x');
    const std::string tree_a = "5:a.txtd0:d6:lengthi5e" + root + "ee";
    const std::string v2_info = "d9:file treed" + tree_a + "3:subd5:b.bind0:d6:lengthi7e" + root +
                                "eeee12:meta versioni2e4:name3:dir12:piece lengthi16384ee";
    const std::string hybrid_info = "d9:file treed" + tree_a +
                                    "e5:filesld6:lengthi5e4:pathl5:a.txteee12:meta versioni2e4:name3:dir12:piece "
                                    "lengthi16384e6:pieces20:" +
                                    std::string(20, '\x01') + "e";
    const std::string v2_hash = "03a10c2b1eed07704742168977a854b08324953337a5ce900ccc35e3603923e2";
    const std::string hybrid_v1 = "1cd77565d36a7f0f44e052e96c562b84d4978f11";
    const std::string hybrid_v2 = "b5a1214519e9a0b443178083daed45f183d45b7fcc9184fc9ed5461d47dcc286";
    const struct {
        std::string what, info, v1, v2, magnet;
        std::uint64_t size;
        int files;
    } cases[] = {
        {"version 2 only", v2_info, "", v2_hash, "magnet:?xt=urn:btmh:1220" + v2_hash + "&dn=dir&tr=udp%3A%2F%2Ft%3A1",
         12, 2},
        {"hybrid", hybrid_info, hybrid_v1, hybrid_v2,
         "magnet:?xt=urn:btih:" + hybrid_v1 + "&xt=urn:btmh:1220" + hybrid_v2 + "&dn=dir&tr=udp%3A%2F%2Ft%3A1", 5, 1},
        {"version 1", info, info_hash, "", "magnet:?xt=urn:btih:" + info_hash + "&dn=%C3%A9x&tr=udp%3A%2F%2Ft%3A1", 5,
         1},
    };
    for (const auto& c : cases) {
        const auto torrent = read_torrent_file("d8:announce9:udp://t:14:info" + c.info + "e");
        ASSERT_TRUE(torrent.has_value()) << c.what;
        EXPECT_EQ(torrent->info_hash, c.v1) << c.what;
        EXPECT_EQ(torrent->info_hash_v2, c.v2) << c.what;
        EXPECT_EQ(torrent->size, c.size) << c.what;
        EXPECT_EQ(torrent->files, c.files) << c.what;
        EXPECT_EQ(torrent_magnet(*torrent), c.magnet) << c.what;
    }

    // Without version 1 fields, only a well-formed tree of version 2 makes a torrent.
    for (const std::string& bad_info : std::vector<std::string>{
             "d9:file treede12:meta versioni2e4:name3:dire",                        // an empty tree
             "d9:file treed" + tree_a + "e12:meta versioni1e4:name3:dire",          // not version 2
             "d12:meta versioni2e4:name3:dire",                                     // no tree
             "d9:file treed5:a.txtd0:d4:sizei5eeee12:meta versioni2e4:name3:dire",  // a file without a length
             "d9:file treed5:a.txti5ee12:meta versioni2e4:name3:dire",              // a leaf that is no file
         }) {
        EXPECT_FALSE(read_torrent_file("d4:info" + bad_info + "e").has_value()) << bad_info;
    }
}

}  // namespace
}  // namespace lunvek
