// The demo site's Torznab API on the real server: every answer parses as XML, a search lists what the
// result pages list, paging and keys behave as indexer clients expect.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "server_process.h"
#include "site/catalogue.h"
#include "site/torrent.h"

namespace lunvek::site {
namespace {

namespace fs = std::filesystem;
using testing::RawResponse;
using testing::ServerProcess;

// Absent children and attributes read as empty strings. attrs maps each torznab:attr name to its
// value, and a repeated name keeps the last one.
struct Item {
    std::string title, guid, link, pub_date, size, enclosure_url, enclosure_length, enclosure_type;
    std::map<std::string, std::string> attrs;
};

// Fields that the document lacks keep -1 or stay empty, so one reader serves rss, caps and error
// roots alike.
struct Feed {
    std::string parse_error;  // empty when the body is well-formed XML
    std::string root;         // name of the document element
    int error_code = -1;      // of an <error> document
    int offset = -1, total = -1;
    std::vector<Item> items;

    std::vector<std::string> guids() const {
        std::vector<std::string> out;
        for (const Item& item : items) {
            out.push_back(item.guid);
        }
        return out;
    }
};

// On a parse failure only parse_error is set. Otherwise lookups on missing nodes yield null nodes,
// which give defaults instead of failing, so an error document reads as a root name and a code
// with no items.
Feed read_feed(const std::string& body) {
    Feed feed;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size());
    if (!parsed) {
        feed.parse_error = parsed.description();
        return feed;
    }
    const pugi::xml_node root = document.document_element();
    feed.root = root.name();
    feed.error_code = root.attribute("code").as_int(-1);
    const pugi::xml_node channel = root.child("channel");
    // pugixml matches element names literally, so the prefixed name "torznab:response" must be
    // written out in full.
    const pugi::xml_node response = channel.child("torznab:response");
    feed.offset = response.attribute("offset").as_int(-1);
    feed.total = response.attribute("total").as_int(-1);
    for (const pugi::xml_node node : channel.children("item")) {
        Item item{node.child_value("title"),
                  node.child_value("guid"),
                  node.child_value("link"),
                  node.child_value("pubDate"),
                  node.child_value("size"),
                  node.child("enclosure").attribute("url").value(),
                  node.child("enclosure").attribute("length").value(),
                  node.child("enclosure").attribute("type").value(),
                  {}};
        for (const pugi::xml_node attr : node.children("torznab:attr")) {
            item.attrs[attr.attribute("name").value()] = attr.attribute("value").value();
        }
        feed.items.push_back(std::move(item));
    }
    return feed;
}

// Info-hashes of a result page, in page order.
std::vector<std::string> page_hashes(const std::string& html) {
    // Each data-hash attribute contributes the 40 characters after its opening quote. The search
    // resumes one past each match, so every occurrence is taken in page order.
    std::vector<std::string> out;
    const std::string marker = "data-hash=\"";
    for (size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
        out.push_back(html.substr(at + marker.size(), 40));
    }
    return out;
}

// A folder of two torrents whose names need escaping, both matching "debian", and the catalogue the server
// serves with it.
class TorznabTest : public ::testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX of folder_'s buffer in place. The two torrents are written as
    // 1.torrent and 2.torrent with the same creation date and length. Each string length prefix is
    // name.size(), so control bytes are counted. expected_ is built from the same catalogue file
    // and folder as the server, so it must end up holding the server's entries.
    void SetUp() override {
        folder_ = (fs::temp_directory_path() / "lunvek-torznab-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
        int n = 0;
        for (const std::string_view name : {escaped_name, bell_name}) {
            std::ofstream(folder_ + "/" + std::to_string(++n) + ".torrent", std::ios::binary)
                << "d13:creation datei1399334400e4:infod6:lengthi1234e4:name" << name.size() << ":" << name
                << "12:piece lengthi16384e6:pieces0:ee";
        }
        // load_file must read at least one catalogue entry, otherwise the searches below have
        // nothing to match.
        ASSERT_GT(expected_.load_file(LUNVEK_SITE_CATALOGUE_FILE), 0);
        ASSERT_EQ(add_torrent_folder(expected_, folder_), 2);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // This name holds &, <, > and both quote marks, each of which must be escaped in the XML.
    static constexpr const char* escaped_name = "Tom & Jerry <debian> \"cat's\".iso";
    // The literal is split so that "de" cannot be read as more hex digits of \x07.
    static constexpr const char* bell_name =
        "bell\x07"
        "debian\x1b.iso";
    std::string folder_;
    Catalogue expected_;
};

// A server without a torrent folder still answers caps. The limits of 100 are the same cap that
// the paging test relies on.
TEST_F(TorznabTest, CapsIsAWellFormedCapabilitiesDocument) {
    ServerProcess server;
    ASSERT_GT(server.port(), 0);
    const RawResponse response = server.get("/api?t=caps");
    EXPECT_EQ(response.status, 200);
    pugi::xml_document caps;
    ASSERT_TRUE(caps.load_buffer(response.body.data(), response.body.size())) << response.body;
    const pugi::xml_node root = caps.child("caps");
    EXPECT_STRNE(root.child("server").attribute("title").value(), "");
    EXPECT_EQ(root.child("limits").attribute("max").as_int(), 100);
    EXPECT_EQ(root.child("limits").attribute("default").as_int(), 100);
    EXPECT_STREQ(root.child("searching").child("search").attribute("available").value(), "yes");
    EXPECT_STREQ(root.child("searching").child("search").attribute("supportedParams").value(), "q");
    EXPECT_GT(root.child("categories").child("category").attribute("id").as_int(), 0);
}

TEST_F(TorznabTest, SearchListsWhatTheResultPagesListWithEveryField) {
    // One thousand results per page puts every match on a single HTML page. Its whole hash list
    // can then be compared with the feed, which assumes each keyword matches no more entries than
    // the feed's default limit.
    ServerProcess server({"--torrent-dir", folder_, "--results-per-page", "1000"});
    ASSERT_GT(server.port(), 0);
    // Each keyword is sent as a raw query string to both endpoints, so both must decode it the
    // same way.
    const std::string keywords[] = {
        "debian",                    // catalogue entries, then both torrents
        "DEBIAN+amd64%E3%80%80iso",  // folded case, spaces and an ideographic space between words
        "%E7%94%B5%E5%BD%B1",        // UTF-8
        "no-such-thing-anywhere",
        "%FF",  // does not decode: nothing, as on the pages
    };
    for (const std::string& keyword : keywords) {
        const std::vector<std::string> html = page_hashes(server.get("/search?keyword=" + keyword).body);
        const RawResponse response = server.get("/api?t=search&q=" + keyword);
        EXPECT_EQ(response.status, 200) << keyword;
        const Feed feed = read_feed(response.body);
        ASSERT_EQ(feed.parse_error, "") << keyword;
        EXPECT_EQ(feed.root, "rss") << keyword;
        // Same entries, same order: the feed must list exactly what the HTML results list.
        EXPECT_EQ(feed.guids(), html) << keyword;
        EXPECT_EQ(feed.total, static_cast<int>(html.size())) << keyword;
        EXPECT_EQ(feed.offset, 0) << keyword;
        for (const Item& item : feed.items) {
            const Entry* entry = expected_.find(item.guid);
            ASSERT_NE(entry, nullptr) << item.guid;
            if (entry->name != bell_name) {  // its control characters cannot be carried: see below
                EXPECT_EQ(item.title, entry->name) << item.guid;
            }
            EXPECT_EQ(item.size, std::to_string(entry->size)) << item.guid;
            EXPECT_EQ(item.enclosure_length, item.size) << item.guid;
            EXPECT_EQ(item.enclosure_type, "application/x-bittorrent") << item.guid;
            EXPECT_EQ(item.enclosure_url, "magnet:?xt=urn:btih:" + item.guid) << item.guid;
            EXPECT_EQ(item.link, server.base() + "/dl/" + item.guid) << item.guid;  // no key asked, none given
            EXPECT_EQ(item.attrs.at("magneturl"), item.enclosure_url) << item.guid;
            EXPECT_EQ(item.attrs.at("infohash"), item.guid) << item.guid;
            EXPECT_EQ(item.attrs.at("files"), std::to_string(entry->file_count)) << item.guid;
            EXPECT_EQ(item.attrs.at("category"), "8000") << item.guid;
            // Each item must report no more seeders than peers.
            EXPECT_LE(std::stoi(item.attrs.at("seeders")), std::stoi(item.attrs.at("peers"))) << item.guid;
        }
    }

    // The test expects catalogue matches first and the two folder torrents last, with escaped_name
    // before bell_name.
    const Feed debian = read_feed(server.get("/api?t=search&q=debian").body);
    ASSERT_GE(debian.items.size(), 3u);
    // The first catalogue line; the torrents carry their creation time's day, in UTC.
    EXPECT_EQ(debian.items[0].title, "debian-10.13.0-amd64-netinst.iso");
    EXPECT_EQ(debian.items[0].pub_date, "Sun, 12 Jun 2022 00:00:00 +0000");
    EXPECT_EQ(debian.items[0].attrs.at("seeders"), "249");  // 0xf9: the hash's first byte
    EXPECT_EQ(debian.items[0].attrs.at("peers"), "477");    // 0xf9 + 0xe4
    const Item& escaped = debian.items[debian.items.size() - 2];
    const Item& bell = debian.items.back();
    EXPECT_EQ(escaped.title, escaped_name);
    // Both torrents were written with creation date 1399334400, which is Tuesday 6 May 2014 in
    // UTC.
    EXPECT_EQ(escaped.pub_date, "Tue, 06 May 2014 00:00:00 +0000");
    EXPECT_EQ(bell.title, "bell\uFFFDdebian\uFFFD.iso");  // control characters XML 1.0 cannot carry
}

TEST_F(TorznabTest, OffsetAndLimitPageThroughTheTotal) {
    ServerProcess server({"--torrent-dir", folder_});
    ASSERT_GT(server.port(), 0);
    // Between 21 and 100 matches means the default answer holds them all and a limit of 10 still
    // gives several pages.
    const std::vector<std::string> debian = read_feed(server.get("/api?t=search&q=debian").body).guids();
    ASSERT_GT(debian.size(), 20u);
    ASSERT_LE(debian.size(), 100u);
    std::vector<std::string> everything;
    // Catalogue order is the order expected when no words are given.
    for (size_t i = 0; i < expected_.size(); ++i) {
        everything.push_back(expected_.at(i).hash);
    }
    ASSERT_GT(everything.size(), 200u);
    // Worked example: with n matches, offset n - 3 and limit 10 give only the last 3. Offset n
    // gives an empty page that still reports total n.
    const int n = static_cast<int>(debian.size());
    const int all = static_cast<int>(everything.size());
    const struct {
        std::string query;
        const std::vector<std::string>& list;
        int offset, first, last;  // the answer holds list[first, last)
    } cases[] = {
        {"q=debian&limit=10", debian, 0, 0, 10},
        {"q=debian&offset=5&limit=10", debian, 5, 5, 15},
        {"q=debian&offset=" + std::to_string(n - 3) + "&limit=10", debian, n - 3, n - 3, n},
        {"q=debian&offset=" + std::to_string(n), debian, n, n, n},
        {"q=debian&offset=99999999999999999999", debian, INT32_MAX, n, n},
        {"q=debian&limit=0", debian, 0, 0, n},   // the default limit
        {"q=debian&limit=-5", debian, 0, 0, n},  // not a count: the default
        {"q=debian&offset=x", debian, 0, 0, n},  // not a count: from the start
        {"limit=500", everything, 0, 0, 100},    // no words: every entry, at most 100 at a time
        {"q=&offset=100", everything, 100, 100, 200},
        {"q=+&offset=" + std::to_string(all - 1), everything, all - 1, all - 1, all},
    };
    for (const auto& c : cases) {
        const Feed feed = read_feed(server.get("/api?t=search&" + c.query).body);
        ASSERT_EQ(feed.parse_error, "") << c.query;
        EXPECT_EQ(feed.total, static_cast<int>(c.list.size())) << c.query;
        EXPECT_EQ(feed.offset, c.offset) << c.query;
        // The answer must be exactly the slice list[first, last) for each case.
        EXPECT_EQ(feed.guids(), std::vector<std::string>(c.list.begin() + c.first, c.list.begin() + c.last)) << c.query;
    }
}

TEST_F(TorznabTest, ErrorsAndApiKeysAnswerAsIndexersDo) {
    ServerProcess open;
    // The key holds a space and an ampersand, so a client has to encode it. Both %20 and + must
    // decode to the space.
    ServerProcess keyed({"--apikey", "s3 cr&t"});
    ASSERT_GT(open.port(), 0);
    ASSERT_GT(keyed.port(), 0);
    const struct {
        const ServerProcess& server;
        std::string target, root;
        int error_code;  // -1: no error
    } cases[] = {
        {open, "/api?t=search&q=debian&apikey=anything", "rss", -1},
        {open, "/api?t=caps", "caps", -1},
        {open, "/api?t=nonsense", "error", 202},
        {open, "/api?q=debian", "error", 200},
        {keyed, "/api?t=search&q=debian", "error", 100},
        {keyed, "/api?t=search&q=debian&apikey=s3cr%26t", "error", 100},
        {keyed, "/api?t=caps&apikey=", "error", 100},
        {keyed, "/api?t=search&q=debian&apikey=s3%20cr%26t", "rss", -1},
        {keyed, "/api?apikey=s3+cr%26t&t=caps", "caps", -1},
        {keyed, "/api?apikey=s3+cr%26t&t=nonsense", "error", 202},
    };
    for (const auto& c : cases) {
        const RawResponse response = c.server.get(c.target);
        EXPECT_EQ(response.status, 200) << c.target;
        // Every answer, error or not, is served with an application/ content type.
        EXPECT_TRUE(response.header("content-type").starts_with("application/")) << c.target;
        const Feed feed = read_feed(response.body);
        EXPECT_EQ(feed.parse_error, "") << c.target;
        EXPECT_EQ(feed.root, c.root) << c.target;
        EXPECT_EQ(feed.error_code, c.error_code) << c.target;
        if (c.root == "rss") {
            EXPECT_GT(feed.items.size(), 0u) << c.target;
        }
    }
}

TEST_F(TorznabTest, DownloadLinksServeTheTorrentOrRedirectToTheMagnet) {
    // With --no-magnets the feed must drop magneturl and infohash. Its link and enclosure then
    // point at /dl/, carrying the key re-encoded as s3%20cr%26t.
    ServerProcess server({"--torrent-dir", folder_, "--apikey", "s3 cr&t", "--no-magnets"});
    ASSERT_GT(server.port(), 0);
    const Feed feed = read_feed(server.get("/api?t=search&q=debian&apikey=s3%20cr%26t").body);
    ASSERT_GE(feed.items.size(), 3u);
    int torrents = 0;
    for (const Item& item : feed.items) {
        const Entry* entry = expected_.find(item.guid);
        ASSERT_NE(entry, nullptr) << item.guid;
        const std::string path = "/dl/" + item.guid + "?apikey=s3%20cr%26t";
        EXPECT_EQ(item.link, server.base() + path);
        EXPECT_EQ(item.enclosure_url, item.link);
        EXPECT_EQ(item.attrs.count("magneturl"), 0u) << item.guid;
        EXPECT_EQ(item.attrs.count("infohash"), 0u) << item.guid;
        const RawResponse answer = server.get(path);
        // Entries from the folder keep their file's bytes. Served back, those bytes must read to
        // the same hash as the item. Catalogue entries instead redirect with a 302 to a magnet
        // that carries a dn name.
        if (!entry->torrent.empty()) {  // from the folder: the file itself, whose hash is the item's
            ++torrents;
            EXPECT_EQ(answer.status, 200) << item.guid;
            EXPECT_EQ(answer.header("content-type"), "application/x-bittorrent") << item.guid;
            EXPECT_EQ(answer.body, entry->torrent) << item.guid;
            const auto read = read_torrent(answer.body);
            ASSERT_TRUE(read.has_value()) << item.guid;
            EXPECT_EQ(read->hash, item.guid);
        } else {
            EXPECT_EQ(answer.status, 302) << item.guid;
            EXPECT_TRUE(answer.header("location").starts_with("magnet:?xt=urn:btih:" + item.guid + "&dn="))
                << answer.header("location");
        }
    }
    // Exactly the two folder torrents are served as files.
    EXPECT_EQ(torrents, 2);
    EXPECT_EQ(server.get("/dl/" + feed.items[0].guid + "?apikey=s3%20cr%26t").header("location"),
              "magnet:?xt=urn:btih:" + feed.items[0].guid + "&dn=debian-10.13.0-amd64-netinst.iso");

    const std::string hash = feed.items[0].guid;
    const struct {
        std::string target;
        int status;
    } refused[] = {
        {"/dl/" + hash, 403},
        {"/dl/" + hash + "?apikey=wrong", 403},
        {"/dl/" + std::string(40, '0') + "?apikey=s3%20cr%26t", 404},
    };
    for (const auto& c : refused) {
        const RawResponse answer = server.get(c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.header("location"), "") << c.target;
    }
    // A server without a key redirects /dl/ even when no apikey is given.
    ServerProcess open;
    ASSERT_GT(open.port(), 0);
    EXPECT_EQ(open.get("/dl/" + hash).status, 302);
}

}  // namespace
}  // namespace lunvek::site
