// Reading Torznab answers without a network: the request address, items, list rows, and every way an answer
// can fail to be one.
#include "search/torznab_page.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace lunvek {
namespace {

std::string rss(const std::string& channel) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>" +
           channel + "</channel></rss>\n";
}

std::string attr(const std::string& name, const std::string& value) {
    return "<torznab:attr name=\"" + name + "\" value=\"" + value + "\"/>";
}

TEST(TorznabPage, AddressNormalisesTheConfiguredUrlAndEncodesKeywordAndKey) {
    struct Case {
        std::string url;
        std::string apikey;
        std::string keyword_utf8;
        int offset;
        std::string expected;
    };
    const std::string tail = "t=search&q=ab&limit=100&offset=0";
    const Case cases[] = {
        {"http://h:9117/api/v2.0/indexers/all/results/torznab/", "", "ab", 0,
         "http://h:9117/api/v2.0/indexers/all/results/torznab/api?" + tail},
        {"http://h:9117/api/v2.0/indexers/all/results/torznab", "", "ab", 0,
         "http://h:9117/api/v2.0/indexers/all/results/torznab/api?" + tail},
        {"http://h:9696/1/api", "", "ab", 0, "http://h:9696/1/api?" + tail},
        {" http://h:9696/1/api/ ", "", "ab", 0, "http://h:9696/1/api?" + tail},
        {"http://h/torznab?cat=2000", "", "ab", 0, "http://h/torznab/api?cat=2000&" + tail},
        {"http://h/api", "k e&y", "ab", 0, "http://h/api?" + tail + "&apikey=k%20e%26y"},
        {"http://h/api", "", "电影 a&b", 200,
         "http://h/api?t=search&q=%E7%94%B5%E5%BD%B1%20a%26b&limit=100&offset=200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(torznab_address(c.url, c.apikey, utf8_to_ansi(c.keyword_utf8), c.offset), c.expected) << c.url;
    }
}

TEST(TorznabPage, ItemsTotalAndAttributesAreRead) {
    const auto page =
        parse_torznab_page(rss("<newznab:response xmlns:newznab=\"x\" offset=\"0\" total=\"1234\"/>"
                               "<item><title><![CDATA[Debian <netinst> & more]]></title><guid>g-1</guid>"
                               "<pubDate>Tue, 14 Nov 2013 10:00:00 +0800</pubDate><size>5637144576</size>"
                               "<enclosure url=\"http://x/dl\" length=\"7\" type=\"application/x-bittorrent\"/>" +
                               attr("files", "3") + attr("seeders", "12") + attr("peers", "20") +
                               attr("magneturl", "magnet:?xt=urn:btih:abc&amp;dn=x") + attr("infohash", "ABC") +
                               "</item><item><title>second</title></item>"));
    ASSERT_EQ(page.status, TorznabStatus::ok);
    EXPECT_EQ(page.total, 1234);
    ASSERT_EQ(page.items.size(), 2u);
    const TorznabItem& item = page.items[0];
    EXPECT_EQ(item.title, "Debian <netinst> & more");
    EXPECT_EQ(item.guid, "g-1");
    EXPECT_EQ(item.date, "Tue, 14 Nov 2013 10:00:00 +0800");
    EXPECT_EQ(item.size, 5637144576u);  // the size element wins over the enclosure's length
    EXPECT_EQ(item.files, 3);
    EXPECT_EQ(item.seeders, 12);
    EXPECT_EQ(item.peers, 20);
    EXPECT_EQ(item.magnet_url, "magnet:?xt=urn:btih:abc&dn=x");
    EXPECT_EQ(item.info_hash, "ABC");
    EXPECT_EQ(page.items[1].title, "second");
    EXPECT_FALSE(page.items[1].size.has_value());
    EXPECT_FALSE(page.items[1].seeders.has_value());
    EXPECT_FALSE(parse_torznab_page(rss("")).total.has_value());
}

TEST(TorznabPage, ItemsBecomeListRows) {
    struct Case {
        const char* what;
        std::string item;
        std::string name_utf8, created, size, files, link;
        std::optional<int> seeders;
    };
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    const std::string built = "magnet:?xt=urn:btih:" + hash +
                              "&dn=%E7%94%B5%E5%BD%B1%201%2F2%20%26%20x&tr=udp%3A%2F%2Ft.example%3A6969%2Fannounce"
                              "&tr=http%3A%2F%2Fu.example%2Fa%3Fb%3Dc";
    const Case cases[] = {
        {"every field",
         "<title>Big file</title><pubDate>Tue, 14 Nov 2013 10:00:00 +0800</pubDate>" + attr("size", "5637144576") +
             attr("files", "2") + attr("seeders", "4") + attr("magneturl", "magnet:?xt=urn:btih:" + hash),
         "Big file", "2013-11-14", "5.25 GB", "2", "magnet:?xt=urn:btih:" + hash, 4},
        {"entities and character references", "<title>A &amp; B &lt;&#x4E2D;&#25991;&gt; &quot;q&apos;</title>",
         "A & B <中文> \"q'", "", "", "", "", std::nullopt},
        {"CDATA mixed with text, line breaks flattened", "<title>\n  x <![CDATA[<b>&amp;</b>]]>\ny\n</title>",
         "x <b>&amp;</b> y", "", "", "", "", std::nullopt},
        {"only an infohash: magnet built with dn and every tracker",
         "<title>电影 1/2 &amp; x</title>" + attr("infohash", hash) + attr("tracker", "udp://t.example:6969/announce") +
             attr("tracker", "http://u.example/a?b=c"),
         "电影 1/2 & x", "", "", "", built, std::nullopt},
        {"no size: the enclosure's length", "<title>e</title><enclosure url=\"http://x/\" length=\"1024\"/>", "e", "",
         "1.00 KB", "", "", std::nullopt},
        {"no size at all", "<title>n</title><enclosure url=\"http://x/\"/>", "n", "", "", "", "", std::nullopt},
        {"pubDate late in a zone west of UTC keeps its own day",
         "<title>w</title><pubDate>Tue, 14 Nov 2013 23:30:00 -0800</pubDate>", "w", "2013-11-14", "", "", "",
         std::nullopt},
        {"publishdate attribute", "<title>p</title>" + attr("publishdate", "2024-02-29T23:59:59+00:00"), "p",
         "2024-02-29", "", "", "", std::nullopt},
        {"a hash that would inject parameters is no hash", "<title>h</title>" + attr("infohash", hash + "&x=y"), "h",
         "", "", "", "", std::nullopt},
        {"raw UTF-8 and spaces in a magnet link are escaped",
         "<title>m</title>" + attr("magneturl", "magnet:?xt=urn:btih:" + hash + "&dn=电 x"), "m", "", "", "",
         "magnet:?xt=urn:btih:" + hash + "&dn=%E7%94%B5%20x", std::nullopt},
        {"a download link is no magnet", "<title>d</title>" + attr("magneturl", "http://x/file.torrent"), "d", "", "",
         "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto page = parse_torznab_page(rss("<item>" + c.item + "</item>"));
        ASSERT_EQ(page.status, TorznabStatus::ok) << c.what;
        ASSERT_EQ(page.items.size(), 1u) << c.what;
        const TorznabRow row = torznab_row(page.items[0]);
        EXPECT_EQ(row.row.name, utf8_to_ansi(c.name_utf8)) << c.what;
        EXPECT_EQ(row.row.created, c.created) << c.what;
        EXPECT_EQ(row.row.size, c.size) << c.what;
        EXPECT_EQ(row.row.file_count, c.files) << c.what;
        EXPECT_EQ(row.row.link, c.link) << c.what;
        EXPECT_EQ(row.seeders, c.seeders) << c.what;
    }
}

TEST(TorznabPage, PlainCountElementsFillWhatNoAttributeGives) {
    struct Case {
        const char* what;
        std::string item;
        std::optional<std::uint64_t> size;
        std::optional<int> files, grabs;
    };
    const Case cases[] = {
        {"plain elements alone", "<size>2048</size><files>7</files><grabs>31</grabs>", 2048, 7, 31},
        {"attributes alone", attr("size", "4096") + attr("files", "2") + attr("grabs", "5"), 4096, 2, 5},
        {"the attribute wins after the element",
         "<size>1</size><files>1</files><grabs>1</grabs>" + attr("size", "4096") + attr("files", "2") +
             attr("grabs", "5"),
         4096, 2, 5},
        {"the attribute wins before the element",
         attr("size", "4096") + attr("files", "2") + attr("grabs", "5") +
             "<size>1</size><files>1</files><grabs>1</grabs>",
         4096, 2, 5},
        {"an unreadable attribute leaves the element", attr("files", "many") + "<files> 9 </files>", std::nullopt, 9,
         std::nullopt},
        {"an unreadable element is nothing", "<grabs>-3</grabs><files>x</files>", std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto page = parse_torznab_page(rss("<item><title>t</title>" + c.item + "</item>"));
        ASSERT_EQ(page.items.size(), 1u) << c.what;
        const TorznabItem& item = page.items[0];
        EXPECT_EQ(item.size, c.size) << c.what;
        EXPECT_EQ(item.files, c.files) << c.what;
        EXPECT_EQ(item.grabs, c.grabs) << c.what;
        const TorznabRow row = torznab_row(item);
        EXPECT_EQ(row.grabs, c.grabs) << c.what;
        EXPECT_EQ(row.row.file_count, c.files ? std::to_string(*c.files) : std::string{}) << c.what;
    }
}

TEST(TorznabPage, DownloadLinkIsTheFirstWebAddressOfEnclosureAndLink) {
    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    const struct {
        std::string what, item, link, row_link;
    } cases[] = {
        {"the enclosure first, the key kept: it is needed to download",
         "<link>http://i/details/x</link><enclosure url=\" http://i/dl/x/?jackett_apikey=K&amp;path=p \"/>",
         "http://i/dl/x/?jackett_apikey=K&path=p", ""},
        {"else <link>", "<link> HTTPS://i/1/download?apikey=K&amp;link=a </link><enclosure url=\"ftp://i/x\"/>",
         "HTTPS://i/1/download?apikey=K&link=a", ""},
        {"a magnet in <link> is the row's magnet, the enclosure its download link",
         "<link>" + magnet + "</link><enclosure url=\"http://i/t.torrent\"/>", "http://i/t.torrent", magnet},
        {"a magneturl attribute wins over a magnet enclosure",
         "<enclosure url=\"magnet:?xt=urn:btih:other\"/>" + attr("magneturl", magnet), "", magnet},
        {"neither is a web address", "<link>/relative/dl</link><enclosure url=\"javascript:x\"/>", "", ""},
    };
    for (const auto& c : cases) {
        const auto page = parse_torznab_page(rss("<item><title>t</title>" + c.item + "</item>"));
        ASSERT_EQ(page.items.size(), 1u) << c.what;
        EXPECT_EQ(page.items[0].link, c.link) << c.what;
        const TorznabRow row = torznab_row(page.items[0]);
        EXPECT_EQ(row.download_link, c.link) << c.what;
        EXPECT_EQ(row.row.link, c.row_link) << c.what;
    }
}

TEST(TorznabPage, CharactersOutsideCodePage936BecomeTheSubstitutionCharacter) {
    // U+1F600 and U+0E01 have no code page 936 form: each becomes one "?", and the text around them survives.
    const auto page = parse_torznab_page(rss("<item><title>中\xF0\x9F\x98\x80x&#x0E01;y</title></item>"));
    ASSERT_EQ(page.items.size(), 1u);
    const Text name = torznab_row(page.items[0]).row.name;
    const Text expected = utf8_to_ansi("中") + "?x?y";
    EXPECT_EQ(name, expected);
}

TEST(TorznabPage, CustomEntitiesOfADtdAreNeverExpanded) {
    const std::string laughs =
        "<!DOCTYPE rss [<!ENTITY a \"AAAAAAAAAA\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n"
        "<rss><channel><item><title>x&c;y</title>" +
        attr("size", "&c;") + "</item></channel></rss>";
    const auto page = parse_torznab_page(laughs);
    ASSERT_EQ(page.status, TorznabStatus::ok);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].title, "x&c;y");
    EXPECT_FALSE(page.items[0].size.has_value());
}

TEST(TorznabPage, AnswersThatAreNoResultsGiveAFailure) {
    struct Case {
        const char* what;
        std::string document;
        TorznabStatus status;
        std::string detail;
    };
    const std::string whole = rss("<item><title>a</title></item><item><title>b</title></item>");
    const Case cases[] = {
        {"bad key", "<?xml version=\"1.0\"?><error code=\"100\" description=\"Invalid API Key\"/>",
         TorznabStatus::key_refused, "Invalid API Key"},
        {"request limit", "<error code=\"500\" description=\"Request limit reached\"/>", TorznabStatus::limit_reached,
         "Request limit reached"},
        {"disabled indexer", "<error code=\"910\" description=\"Indexer is disabled\"/>", TorznabStatus::indexer_error,
         "Indexer is disabled"},
        {"prefixed with torznab",
         "<torznab:error xmlns:torznab=\"http://torznab.com/schemas/2015/feed\" code=\"101\" "
         "description=\"Account suspended\"/>",
         TorznabStatus::key_refused, "Account suspended"},
        {"prefixed with another name for the namespace",
         "<tz:error xmlns:tz=\"http://torznab.com/schemas/2015/feed\" code=\"501\" description=\"Too many\"/>",
         TorznabStatus::limit_reached, "Too many"},
        {"without a code", "<error description=\"Indexer unavailable\"/>", TorznabStatus::indexer_error,
         "Indexer unavailable"},
        {"cut inside an item", whole.substr(0, whole.find("<title>b") + 4), TorznabStatus::malformed, ""},
        {"cut before the channel closes", whole.substr(0, whole.find("</channel>")), TorznabStatus::malformed, ""},
        {"empty", "", TorznabStatus::malformed, ""},
        {"plain text", "Unauthorized", TorznabStatus::malformed, ""},
        {"an HTML page", "<!DOCTYPE html><html><body><p>Login</p></body></html>", TorznabStatus::not_torznab, ""},
        {"RSS without a channel", "<rss version=\"2.0\"/>", TorznabStatus::not_torznab, ""},
    };
    for (const Case& c : cases) {
        const auto page = parse_torznab_page(c.document);
        EXPECT_EQ(page.status, c.status) << c.what;
        EXPECT_EQ(page.error_detail, c.detail) << c.what;
        EXPECT_TRUE(page.items.empty()) << c.what;
        // A capabilities request meets the same errors.
        if (!c.detail.empty()) {
            const auto caps = parse_torznab_caps(c.document);
            EXPECT_EQ(caps.status, c.status) << c.what;
            EXPECT_EQ(caps.error_detail, c.detail) << c.what;
        }
    }
    EXPECT_EQ(torznab_status_word(TorznabStatus::key_refused), "API key refused");
    EXPECT_EQ(torznab_status_word(TorznabStatus::http_error, 503), "HTTP 503");
}

TEST(TorznabPage, DatesTakeTheListFormInTheirOwnZone) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tue, 14 Nov 2013 10:00:00 +0800", "2013-11-14"},
        {"Tue, 14 Nov 2013 00:30:00 +1400", "2013-11-14"},
        {"Wed, 1 jan 2020 00:00:00 GMT", "2020-01-01"},
        {"1 Feb 99 12:00 EST", "1999-02-01"},
        {"29 Feb 2024 12:00:00 Z", "2024-02-29"},
        {"29 Feb 2023 12:00:00 Z", ""},
        {"31 Foo 2023 12:00:00 Z", ""},
        {"2013-11-14T10:00:00+08:00", "2013-11-14"},
        {"2013-11-14", "2013-11-14"},
        {"2013-13-14", ""},
        {"20131114", ""},
        {"", ""},
    };
    for (const auto& [date, expected] : cases) {
        EXPECT_EQ(torznab_list_date(date), expected) << date;
    }
}

TEST(TorznabPage, SizesTakeTheDemoSitesForm) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1048575, "1024.00 KB"},
        {328204288, "313.00 MB"},
        {4232052736, "3.94 GB"},
        {5637144576, "5.25 GB"},
        {18446744073709551615u, "16.00 EB"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(list_size_text(bytes), expected) << bytes;
    }
}

}  // namespace
}  // namespace lunvek
