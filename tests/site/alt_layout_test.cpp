// The alternative result markup, in UTF-8 and in GBK, read back with plain string searches and the text
// layer's own code page 936 decoder: what a site definition's expressions will rely on, checked without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "site/alt_pages.h"
#include "site/catalogue.h"
#include "site/keyword.h"
#include "site/site.h"
#include "text/encoding.h"

namespace lunvek::site {
namespace {

struct Row {
    std::string hash, name, added, size, files, seeders, leechers, magnet;  // as the markup holds them
};

// Text between `open` and the next `close` at or after `from`; nullopt when either is missing.
std::optional<std::string> between(const std::string& text, const std::string& open, const std::string& close,
                                   size_t from = 0) {
    const size_t start = text.find(open, from);
    const size_t end = start == std::string::npos ? start : text.find(close, start + open.size());
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(start + open.size(), end - start - open.size());
}

std::vector<Row> read_rows(const std::string& page) {
    std::vector<Row> rows;
    for (size_t at = page.find("<tr class=\"torrent\">"); at != std::string::npos;
         at = page.find("<tr class=\"torrent\">", at + 1)) {
        const std::string row = between(page, "<tr class=\"torrent\">", "</tr>", at).value_or("");
        const auto cell = [&row](const std::string& name) {
            return between(row, "<td class=\"" + name + "\">", "</td>").value_or("(missing)");
        };
        Row r;
        r.hash = between(row, "href=\"/hash/", "\"").value_or("");
        r.name = between(row, "\">", "</a>", row.find("<a class=\"name\"")).value_or("(missing)");
        r.added = cell("added"), r.size = cell("size"), r.files = cell("files");
        r.seeders = cell("seeders"), r.leechers = cell("leechers");
        r.magnet = between(row, "<a class=\"magnet\" href=\"", "\"").value_or("");
        rows.push_back(r);
    }
    return rows;
}

// The next page's target as a browser would follow it; nullopt when the page has no next link.
std::optional<std::string> next_target(const std::string& page) {
    std::optional<std::string> href = between(page, "<a class=\"next\" href=\"", "\"");
    if (href) {
        for (size_t at = href->find("&amp;"); at != std::string::npos; at = href->find("&amp;", at + 1)) {
            href->replace(at, 5, "&");
        }
    }
    return href;
}

// Decimal and hex character references resolved, every other entity left alone.
std::string resolve_references(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semicolon = text.find(';', i);
        if (text.compare(i, 2, "&#") == 0 && semicolon != std::string::npos && semicolon - i < 12) {
            const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
            const std::string digits = text.substr(i + (hex ? 3 : 2), semicolon - i - (hex ? 3 : 2));
            out += utf8_encode(std::u32string(1, static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10))));
            i = semicolon;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// " HH:MM" with a time a day can hold.
bool is_time_of_day(std::string_view text) {
    const auto digit = [&text](size_t i) { return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 99; };
    return text.size() == 6 && text[0] == ' ' && text[3] == ':' && digit(1) * 10 + digit(2) < 24 && digit(4) < 6 &&
           digit(5) < 10;
}

class AltLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        catalogue_ = new Catalogue;
        ASSERT_EQ(catalogue_->load_file(LUNVEK_SITE_UNICODE_CATALOGUE_FILE), 12);
    }
    static void TearDownTestSuite() { delete catalogue_; }

    static Site site(Layout layout, int per_page = 2) {
        SiteOptions options;
        options.port = 18936;
        options.layout = layout;
        options.results_per_page = per_page;
        return Site(*catalogue_, options);
    }
    static SiteResponse get(const Site& site, const std::string& target) {
        return site.handle({"GET", target, "127.0.0.1:18936"});
    }
    static Catalogue* catalogue_;
};
Catalogue* AltLayout::catalogue_ = nullptr;

TEST_F(AltLayout, NextLinksWalkEveryMatchInOrderAndEachRowHoldsItsEntrysValues) {
    const Site alt = site(Layout::alt);
    for (const char* keyword : {"librivox", "война", "Толстой мир", "🐰", "prejudice"}) {
        SCOPED_TRACE(keyword);
        std::vector<std::string> served;
        std::optional<std::string> target = "/search?keyword=" + percent_encode(keyword);
        for (int page = 1; target && page < 10; ++page) {
            const SiteResponse response = get(alt, *target);
            EXPECT_EQ(response.content_type, "text/html; charset=utf-8");
            EXPECT_EQ(response.body.find("<p class=\"empty\">"), std::string::npos);
            EXPECT_EQ(response.body.find("<a class=\"prev\"") != std::string::npos, page > 1);
            for (const Row& r : read_rows(response.body)) {
                const Entry* entry = catalogue_->find(r.hash);
                ASSERT_NE(entry, nullptr) << r.hash;
                const std::string date =
                    entry->date.substr(8, 2) + "." + entry->date.substr(5, 2) + "." + entry->date.substr(0, 4) + " ";
                EXPECT_TRUE(r.added.starts_with(date) &&
                            is_time_of_day(std::string_view(r.added).substr(date.size() - 1)))
                    << r.added;
                EXPECT_EQ(r.size, alt_size(entry->size));
                EXPECT_EQ(r.files, std::to_string(entry->file_count));
                EXPECT_EQ(r.seeders, std::to_string(alt_seeders(*entry)));
                EXPECT_EQ(r.leechers, std::to_string(alt_leechers(*entry)));
                EXPECT_TRUE(r.magnet.starts_with("magnet:?xt=urn:btih:" + entry->hash + "&amp;dn=")) << r.magnet;
                served.push_back(r.hash);
            }
            target = next_target(response.body);
        }
        EXPECT_FALSE(target) << "still a next link after page 10";
        std::vector<std::string> wanted;
        for (const size_t index : catalogue_->search(keyword_words(keyword))) {
            wanted.push_back(catalogue_->at(index).hash);
        }
        EXPECT_FALSE(wanted.empty());
        EXPECT_EQ(served, wanted);
    }
}

// Names are element text and attribute values at once: every character HTML gives a meaning is escaped, so a
// definition needs its html_unescape filter, and a name can never open a tag of its own.
TEST_F(AltLayout, NamesAndMagnetsAreEscapedAndValuesTakeTheSitesForms) {
    const Site alt = site(Layout::alt, 20);
    const struct {
        const char* keyword;
        std::string name, added, size, magnet;
    } cases[] = {
        {"prejudice", "Pride &amp; Prejudice &lt;unabridged&gt; - Jane Austen LibriVox", "19.08.2017 ", "393,00 MB",
         "&amp;dn=Pride%20%26%20Prejudice%20%3Cunabridged%3E%20-%20Jane%20Austen%20LibriVox"},
        {"alice", "Alice&#39;s Adventures in Wonderland &quot;illustrated&quot;", "28.02.2013 ", "10,00 MB",
         "&amp;dn=Alice%27s%20Adventures%20in%20Wonderland%20%22illustrated%22"},
        {"bunny", "Big Buck Bunny 🐰 1080p (Blender open movie)", "06.05.2014 ", "885,65 MB",
         "&amp;dn=Big%20Buck%20Bunny%20%F0%9F%90%B0%201080p%20%28Blender%20open%20movie%29"},
        {"война 2", "Война и мир. Том 2 - Лев Толстой", "02.04.2016 ", "70,00 MB",
         "&amp;dn=%D0%92%D0%BE%D0%B9%D0%BD%D0%B0%20%D0%B8%20%D0%BC%D0%B8%D1%80.%20%D0%A2%D0%BE%D0%BC%202%20-%20%D0%9B%"
         "D0"
         "%B5%D0%B2%20%D0%A2%D0%BE%D0%BB%D1%81%D1%82%D0%BE%D0%B9"},
    };
    for (const auto& c : cases) {
        const std::string body = get(alt, "/search?keyword=" + percent_encode(c.keyword)).body;
        const auto rows = read_rows(body);
        ASSERT_EQ(rows.size(), 1u) << c.keyword;
        EXPECT_EQ(rows[0].name, c.name);
        EXPECT_NE(body.find("title=\"" + c.name + "\""), std::string::npos) << c.keyword;
        EXPECT_TRUE(rows[0].added.starts_with(c.added)) << rows[0].added;
        EXPECT_EQ(rows[0].size, c.size);
        EXPECT_TRUE(rows[0].magnet.ends_with(c.magnet)) << rows[0].magnet;
        EXPECT_EQ(body.find("<unabridged>"), std::string::npos);
        EXPECT_EQ(body.find("\"illustrated\""), std::string::npos);
        // No page count: the one result page says nothing of a second.
        EXPECT_EQ(body.find("<a class=\"next\""), std::string::npos) << c.keyword;
    }
}

TEST_F(AltLayout, EmptyNoticeEchoesTheInputOnlyEscapedInBothEncodings) {
    const struct {
        const char* raw;
        const char* echo;  // as the page holds it, GBK pages included: every case is ASCII
    } cases[] = {
        {"zzzqqq", "zzzqqq"},
        {"%3Cb%3E%22x%22%26%27", "&lt;b&gt;&quot;x&quot;&amp;&#39;"},
        {"%", "%"},
        {"%GG", "%GG"},
        {"%00librivox", "%00librivox"},
        {"%3Cp+class%3D%22empty%22%3E", "&lt;p class=&quot;empty&quot;&gt;"},
        {"", ""},
    };
    for (const Layout layout : {Layout::alt, Layout::alt_gbk}) {
        const Site alt = site(layout);
        for (const auto& c : cases) {
            const std::string body = get(alt, std::string("/search?keyword=") + c.raw).body;
            EXPECT_NE(body.find(std::string("<p class=\"empty\">Nothing found for <b>") + c.echo + "</b>"),
                      std::string::npos)
                << c.raw << "\n"
                << body;
            EXPECT_NE(body.find(std::string("value=\"") + c.echo + "\""), std::string::npos) << c.raw;
            EXPECT_TRUE(read_rows(body).empty()) << c.raw;
            EXPECT_EQ(body.find("<b>\"x"), std::string::npos) << c.raw;
            size_t notices = 0;
            for (size_t at = body.find("<p class="); at != std::string::npos; at = body.find("<p class=", at + 1)) {
                notices += body.compare(at, 17, "<p class=\"empty\">") == 0;
            }
            EXPECT_EQ(notices, 1u) << c.raw;
        }
        // Beyond the last page there is no notice (that is for a search that found nothing) and no next link.
        const std::string beyond = get(alt, "/search?keyword=librivox&p=3").body;
        EXPECT_TRUE(read_rows(beyond).empty());
        EXPECT_EQ(beyond.find("<p class=\"empty\">"), std::string::npos);
        EXPECT_EQ(beyond.find("<a class=\"next\""), std::string::npos);
    }
}

// alt-gbk is alt sent as GBK: decoded with the text layer's code page 936 table and its references resolved,
// each page reads exactly as the UTF-8 one does, resolved the same way.
TEST_F(AltLayout, GbkPagesAreTheSameMarkupAsGbkBytesWithReferencesForWhatGbkLacks) {
    const Site alt = site(Layout::alt), gbk = site(Layout::alt_gbk);
    for (const char* target : {"/search?keyword=librivox", "/search?keyword=librivox&p=2", "/search?keyword=sintel",
                               "/search?keyword=bunny", "/search?keyword=%3C&p=1"}) {
        const SiteResponse utf8_page = get(alt, target), gbk_page = get(gbk, target);
        EXPECT_EQ(gbk_page.status, 200);
        EXPECT_EQ(gbk_page.content_type, "text/html; charset=gbk");
        std::string expected = utf8_page.body;
        expected.replace(expected.find("charset=\"utf-8\""), 15, "charset=\"gbk\"");
        EXPECT_EQ(resolve_references(ansi_to_utf8(gbk_page.body)), resolve_references(expected)) << target;
        // Nothing was substituted by a question mark on the way.
        EXPECT_EQ(std::count(gbk_page.body.begin(), gbk_page.body.end(), '?'),
                  std::count(utf8_page.body.begin(), utf8_page.body.end(), '?'))
            << target;
    }
    const struct {
        const char* target;
        std::string must_hold;  // bytes
    } held[] = {
        {"/search?keyword=librivox", utf8_to_ansi("Война и мир - Лев Толстой")},  // Cyrillic as GBK bytes
        {"/search?keyword=librivox", "&#3609;&#3636;&#3619;&#3634;&#3624;"},      // Thai as references
        {"/search?keyword=librivox&p=2", "Les Mis\xA8\xA6rables \xA1\xAA Victor Hugo"},
        {"/search?keyword=sintel", "Sintel &#128009; " + utf8_to_ansi("Синтел")},  // one reference for the emoji
    };
    for (const auto& h : held) {
        const std::string body = get(gbk, h.target).body;
        EXPECT_NE(body.find(h.must_hold), std::string::npos) << h.target << "\n" << body;
        EXPECT_FALSE(utf8_decode(body).has_value()) << h.target << ": the page went out as UTF-8";
    }
}

// Keywords of the GBK layout are GBK bytes; the page links carry them so, and bytes GBK does not define get
// the empty notice, never a crash or a search for a mangled keyword.
TEST_F(AltLayout, GbkKeywordsFindTheirEntriesAndMalformedOnesGetTheEmptyNotice) {
    const Site gbk = site(Layout::alt_gbk, 1);
    const char* const red_chamber = "%BA%EC%C2%A5%C3%CE";  // 红楼梦
    auto rows = read_rows(get(gbk, std::string("/search?keyword=") + red_chamber).body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ansi_to_utf8(rows[0].name), "红楼梦 曹雪芹 有声书");

    // Война: two results, one a page; the next link carries the GBK bytes it came with.
    const std::string war = "%A7%A3%A7%E0%A7%DB%A7%DF%A7%D1";
    const std::string first = get(gbk, "/search?keyword=" + war).body;
    ASSERT_EQ(next_target(first), "/search?keyword=" + war + "&p=2");
    const std::string second = get(gbk, *next_target(first)).body;
    rows = read_rows(first);
    const auto more = read_rows(second);
    ASSERT_EQ(rows.size() + more.size(), 2u);
    EXPECT_EQ(ansi_to_utf8(rows[0].name), "Война и мир - Лев Толстой (аудиокнига) LibriVox");
    EXPECT_EQ(ansi_to_utf8(more[0].name), "Война и мир. Том 2 - Лев Толстой");
    EXPECT_FALSE(next_target(second));

    const Site utf8 = site(Layout::alt);
    const std::pair<const Site*, const char*> quiet[] = {
        {&gbk, "%BA"},         // a lone lead byte
        {&gbk, "%BA%EC%C2"},   // ... after a whole character
        {&gbk, "%E7%BA%A2"},   // UTF-8 sent to the GBK site
        {&gbk, "%81%7F"},      // a lead byte before a byte that trails nothing
        {&utf8, red_chamber},  // GBK sent to the UTF-8 site
        {&utf8, "%BA"},
    };
    for (const auto& [layout, raw] : quiet) {
        const SiteResponse response = get(*layout, std::string("/search?keyword=") + raw);
        EXPECT_EQ(response.status, 200) << raw;
        EXPECT_NE(response.body.find(std::string("<p class=\"empty\">Nothing found for <b>") + raw + "</b>"),
                  std::string::npos)
            << raw;
    }
}

TEST(AltValues, SizesTakeADecimalCommaAndDatesKeepTheirDay) {
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1471026299, "1,37 GB"}, {5u << 20, "5,00 MB"}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(alt_size(bytes), text) << bytes;
    }
    const Entry unknown{"x", "-", 1, 1, std::string(40, 'a')};
    EXPECT_EQ(alt_date(unknown), "-");
    const Entry dated{"x", "2014-05-06", 1, 1, "0123456789abcdef0123456789abcdef01234567"};
    EXPECT_TRUE(alt_date(dated).starts_with("06.05.2014 ")) << alt_date(dated);
}

}  // namespace
}  // namespace lunvek::site
