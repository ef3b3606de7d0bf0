// What a definition's fields make of what a site writes: dates with a part left out, character references
// written wrongly, results whose cells no longer hold anything, and a keyword the site's encoding lacks.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "search/definition_page.h"

namespace lunvek {
namespace {

// A moment in local time, as the list's dates are.
std::time_t local_moment(int year, int month, int day, int hour, int minute) {
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

TEST(DefinitionFields, DatesWithoutADayOrAYearAreCompletedAndImpossibleOnesStayAsFound) {
    const std::time_t spring = local_moment(2024, 3, 10, 12, 0);
    const std::time_t next_spring = local_moment(2025, 3, 10, 12, 0);
    const struct {
        const char* text;
        const char* format;
        std::time_t now;
        const char* listed;
    } cases[] = {
        {"Nov 2013", "%b %Y", spring, "2013-11-01"},
        {"14 Nov", "%d %b", spring, "2023-11-14"},  // November 2024 is still to come
        {"9 Mar", "%d %b", spring, "2024-03-09"},
        {"10 Mar", "%d %b", spring, "2024-03-10"},  // today is not the future
        {"11 Mar", "%d %b", spring, "2023-03-11"},
        {"10 Mar 11:59", "%d %b %H:%M", spring, "2024-03-10 11:59"},
        {"10 Mar 12:01", "%d %b %H:%M", spring, "2023-03-10 12:01"},
        {"Mar", "%b", spring, "2024-03-01"},
        {"Apr", "%b", spring, "2023-04-01"},
        {"29 Feb", "%d %b", spring, "2024-02-29"},
        {"29 Feb", "%d %b", next_spring, "2024-02-29"},  // the last 29 February that was
        {"31 Feb", "%d %b", spring, "31 Feb"},
        {"30 Feb 2023", "%d %b %Y", spring, "30 Feb 2023"},
        {"29 Feb 2023", "%d %b %Y", spring, "29 Feb 2023"},
        {"29 Feb 2024", "%d %b %Y", spring, "2024-02-29"},
        {"31/04/2013", "%d/%m/%Y", spring, "31/04/2013"},
        {"14/11/2013", "%d/%m/%Y", spring, "2013-11-14"},
        {"19.08.2017 13:47", "%d.%m.%Y %H:%M", spring, "2017-08-19 13:47"},
        {"10:20", "%H:%M", spring, "10:20"},  // no date at all
        {"yesterday", "%d %b", spring, "yesterday"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(definition_date(c.text, c.format, c.now), c.listed) << c.text << " read as " << c.format;
    }
}

// A row-mode definition over <li> rows: the name in <b>, the magnet in an href, the date after "on ".
std::shared_ptr<const SiteDefinition> row_definition() {
    const DefinitionRead read = parse_site_definition(
        "version = 1\nname = \"Rows\"\nbase_url = \"http://127.0.0.1:9\"\nencoding = \"utf-8\"\n"
        "search_path = \"/s?q={keyword}\"\nno_results = 'nothing found'\nmode = \"row\"\nrow = '<li>[\\s\\S]*?</li>'\n"
        "[fields.name]\nexpression = '<b>(.*?)</b>'\nhtml_unescape = true\n"
        "[fields.magnet]\nexpression = 'href=\"(magnet:[^\"]*)\"'\n"
        "[fields.date]\nexpression = 'on (\\w+ \\d+)'\ndate_format = '%b %Y'\n",
        "rows.toml");
    EXPECT_EQ(read.problem, "");
    return read.definition;
}

TEST(DefinitionFields, OnlyWellFormedReferencesAreReplaced) {
    const auto definition = row_definition();
    ASSERT_TRUE(definition);
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"&#x41;&#66;&#x1F600;&amp;", "AB\xF0\x9F\x98\x80&"},
        {"a &#x; b", "a &#x; b"},
        {"&#;", "&#;"},
        {"&#xZZ;", "&#xZZ;"},
        {"&#12a;", "&#12a;"},
        {"&#x-41;", "&#x-41;"},
        {"&unknown;", "&unknown;"},
        // Digits that name no character are shown as a browser shows them.
        {"&#0;|&#xD800;|&#x110000;", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const std::string page = std::string("<li><b>") + c.written + "</b> href=\"magnet:?xt=1\"</li>";
        const DefinitionPage read = read_definition_page(*definition, definition_page_text(*definition, page), true);
        ASSERT_EQ(read.rows.size(), 1u) << c.written;
        EXPECT_EQ(read.rows[0].name, c.read) << c.written;
    }
}

TEST(DefinitionFields, AResultWithNeitherNameNorMagnetIsLeftOut) {
    const auto definition = row_definition();
    ASSERT_TRUE(definition);
    // The site moved its cells: the rows still match, their fields find nothing.
    const std::string moved =
        "<li><h6>one</h6> <a rel=\"magnet:?xt=1\">on Nov 2013</a></li>\n"
        "<li><h6>two</h6></li>\n";
    const DefinitionPage blank = read_definition_page(*definition, definition_page_text(*definition, moved), true);
    EXPECT_TRUE(blank.rows.empty());
    EXPECT_EQ(blank.blank_rows, 2);
    EXPECT_FALSE(blank.no_results);

    // Among good rows, a blank one is dropped; a row with only a name or only a magnet is kept.
    const std::string mixed =
        "<li><b>named</b> on Nov 2013</li>\n<li>on Dec 2014</li>\n"
        "<li>href=\"magnet:?xt=2\"</li>\n";
    const DefinitionPage page = read_definition_page(*definition, definition_page_text(*definition, mixed), false);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.blank_rows, 1);
    EXPECT_EQ(page.rows[0].name, "named");
    EXPECT_EQ(page.rows[0].date, "2013-11-01");
    EXPECT_EQ(page.rows[1].magnet, "magnet:?xt=2");
}

// In row mode each row is a scan of its own: the work of back references is counted over the page, or a page of
// many rows, each just under one scan's budget, would read for minutes.
TEST(DefinitionFields, BackReferencesInManyRowsShareThePagesWorkLimit) {
    const DefinitionRead read = parse_site_definition(
        "version = 1\nname = \"Rows\"\nbase_url = \"http://127.0.0.1:9\"\nencoding = \"utf-8\"\n"
        "search_path = \"/s?q={keyword}\"\nno_results = 'nothing found'\nmode = \"row\"\nrow = '<li>[a-z]*</li>'\n"
        "[fields.name]\nexpression = '(a+)\\1[bc]'\n[fields.magnet]\nexpression = 'href=\"(magnet:[^\"]*)\"'\n",
        "backrefs.toml");
    ASSERT_EQ(read.problem, "");
    std::string text;
    while (text.size() < 1024 * 1024) {
        text += "<li>" + std::string(300, 'a') + "</li>\n";
    }
    const auto started = std::chrono::steady_clock::now();
    const DefinitionPage page =
        read_definition_page(*read.definition, definition_page_text(*read.definition, text), true);
    EXPECT_TRUE(page.stopped_by_limit);
    EXPECT_TRUE(page.rows.empty());
    // Only a guard against a hang: the figure that matters is the work count, the same on any machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST(DefinitionFields, AKeywordCharacterTheEncodingLacksIsSentAsAReference) {
    auto definition = std::make_shared<SiteDefinition>(*row_definition());
    const struct {
        const char* encoding;
        const char* keyword;
        const char* sent;
    } cases[] = {
        {"windows-1251", "мир 日本", "/s?q=%EC%E8%F0%20%26%2326085%3B%26%2326412%3B"},
        {"gbk", "电影\xF0\x9F\x8E\xAC", "/s?q=%B5%E7%D3%B0%26%23127916%3B"},  // one reference beyond U+FFFF
        {"iso-8859-1", "café ß€", "/s?q=caf%E9%20%DF%26%238364%3B"},
        {"utf-8", "日本\xF0\x9F\x8E\xAC", "/s?q=%E6%97%A5%E6%9C%AC%F0%9F%8E%AC"},
    };
    for (const auto& c : cases) {
        definition->encoding = c.encoding;
        EXPECT_EQ(definition_address(*definition, c.keyword, 0), "http://127.0.0.1:9" + std::string(c.sent))
            << c.encoding << ": " << c.keyword;
    }
}

}  // namespace
}  // namespace lunvek
