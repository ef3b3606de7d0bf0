// The shipped demo.toml read by the definition engine against the built-in reader on the same pages: the
// fixture pages of the regex tests, Chinese names, the no-results page, and pages built to break readers.
// Both must give the same rows; the definition's rows are UTF-8, the built-in's code page 936.
#include "search/definition_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "search/builtin_page.h"
#include "text/encoding.h"

namespace lunvek {
namespace {

// The base both readers see. Detail links built under it are turned into magnet links by the
// built-in reader, and the definition must give the same links.
const std::string base = "http://127.0.0.1:18936";

// Reads a whole file as bytes. A path that cannot be opened gives an empty string, which callers
// reject with ASSERT_FALSE so that two empty readings never pass as agreement.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Loads a shipped definition by stem from LUNVEK_SITES_DIR. A parse problem is reported as a
// non-fatal failure, and callers ASSERT_TRUE the result before dereferencing it.
std::shared_ptr<const SiteDefinition> shipped(const std::string& stem) {
    const std::string path = std::string(LUNVEK_SITES_DIR) + "/" + stem + ".toml";
    const DefinitionRead read = read_site_definition(path);
    EXPECT_EQ(read.problem, "") << path;
    return read.definition;
}

// One result in the site's markup.
std::string result_html(const std::string& name_html, const std::string& date, const std::string& size,
                        const std::string& files, const std::string& link) {
    // The same markup as the helper in builtin_page_test.cpp, so both readers are fed the built-in
    // reader's layout.
    return "<div><h5 class=\"item-name\" data-hash=\"x\">" + name_html + "</h5>\n<span class=\"prop_val\">" + date +
           "</span>\n<span class=\"prop_val\">" + size + "</span>\n<span class=\"prop_val\">" + files +
           "</span>\n<a class=\"detail-link\" href=\"" + link + "\">磁力链接</a></div>\n";
}

// The two readers over one body as it came from the network: same number of rows, same fields.
void expect_same_rows(const SiteDefinition& definition, const std::string& body, const std::string& label) {
    // Each reader decodes the same raw bytes itself, the built-in one with page_text and the
    // definition with definition_page_text, so the two decoding paths are compared as well.
    const std::vector<ResultRow> builtin = result_rows(page_text(body), base);
    // true marks a first page, the only kind that may report no results, as the last test shows.
    const DefinitionPage page = read_definition_page(definition, definition_page_text(definition, body), true);
    // No body given here holds the no-results text, so a true flag means the definition mistook a
    // result page.
    EXPECT_FALSE(page.no_results) << label;
    // The count is asserted first, so the loop never indexes past the shorter list.
    ASSERT_EQ(page.rows.size(), builtin.size()) << label;
    for (std::size_t n = 0; n < builtin.size(); ++n) {
        const DefinitionRow& row = page.rows[n];
        // Compared in code page 936, where the built-in reader's rows are.
        EXPECT_EQ(utf8_to_ansi(row.name), builtin[n].name) << label << " row " << n;
        EXPECT_EQ(utf8_to_ansi(row.date), builtin[n].created) << label << " row " << n;
        EXPECT_EQ(utf8_to_ansi(row.size), builtin[n].size) << label << " row " << n;
        EXPECT_EQ(utf8_to_ansi(row.files), builtin[n].file_count) << label << " row " << n;
        // The definition's magnet must equal the built-in link, which is a magnet for a detail
        // link under base and the link as found otherwise.
        EXPECT_EQ(utf8_to_ansi(row.magnet), builtin[n].link) << label << " row " << n;
    }
}

TEST(DefinitionDifferential, DemoDefinitionReadsTheFixturePagesAsTheBuiltInReader) {
    const auto demo = shipped("demo");
    ASSERT_TRUE(demo);
    // A CRLF variant and a 300-result page join the plain page; each must agree row for row.
    for (const char* fixture : {"page_20.html", "page_20_crlf.html", "page_300.html"}) {
        const std::string body = read_file(std::string(REGEX_FIXTURES_DIR) + "/" + fixture);
        ASSERT_FALSE(body.empty()) << fixture;
        expect_same_rows(*demo, body, fixture);
    }
    // And the rows are the ones the fixture was written with, Chinese names intact in UTF-8.
    const std::string body = read_file(std::string(REGEX_FIXTURES_DIR) + "/page_20.html");
    // The first fixture is read again on its own, because agreement alone would also hold if both
    // readers returned nothing.
    const DefinitionPage page = read_definition_page(*demo, definition_page_text(*demo, body), true);
    ASSERT_EQ(page.rows.size(), 20u);
    EXPECT_NE(page.rows[0].name.find("电影"), std::string::npos) << page.rows[0].name;
    // rfind with position 0 only looks for the prefix at the start, so this is a starts-with test.
    EXPECT_EQ(page.rows[0].magnet.rfind("magnet:?xt=urn:btih:", 0), 0u) << page.rows[0].magnet;
}

// Each body is built to trip a reader: no or unbalanced markup, case changes, foreign links, a
// name cut off at the end of the page, ill-formed UTF-8, characters code page 936 lacks, mixed
// line ends and a thousand results. Only agreement is asserted, whatever the count.
TEST(DefinitionDifferential, HostilePagesGiveTheSameRows) {
    const auto demo = shipped("demo");
    ASSERT_TRUE(demo);
    const std::string good = result_html("<span class='highlight'>电影</span> 合集", "2021-05-06", "2.50 GB", "12",
                                         base + "/hash/00112233445566778899aabbccddeeff00112233");
    struct Case {
        const char* label;
        std::string body;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no markup at all", "<html><body>maintenance</body></html>"},
        {"more names than details", good + "<h5 data-hash=\"y\">two</h5>\n"},
        {"more details than names",
         "<span class=\"prop_val\">d</span><span class=\"prop_val\">s</span>"
         "<span class=\"prop_val\">f</span><a href=\"" +
             base + "/hash/aa\">" + good},
        {"highlight spans that rebuild each other",
         result_html("<span class='high</span>light'>x</span>", "d", "s", "1", base + "/hash/ab")},
        {"highlight spans in upper case",
         result_html("<SPAN CLASS='HIGHLIGHT'>电影</SPAN> 合集", "d", "s", "1", "HTTP://127.0.0.1:18936/HASH/ab")},
        {"upper-case markup",
         "<DIV><H5 DATA-HASH=\"x\">Upper</H5><SPAN CLASS=\"PROP_VAL\">d</SPAN>"
         "<SPAN CLASS=\"PROP_VAL\">s</SPAN><SPAN CLASS=\"PROP_VAL\">1</SPAN>"
         "<A HREF=\"" +
             base + "/hash/cd\">m</A>"},
        {"links elsewhere", result_html("n", "d", "s", "1", "file:///etc/passwd") +
                                result_html("m", "d", "s", "1", "http://elsewhere.test/hash/ef")},
        {"a name cut by the end of the page", good + "<h5 data-hash=\"z\">cut"},
        {"ill-formed UTF-8 and a lone lead byte",
         result_html("bad \xE7\x94 and \xFF\xFE", "d", "s", "1", base + "/hash/12") + "\xE7"},
        {"characters code page 936 lacks",
         result_html("emoji \xF0\x9F\x8E\xAC thai \xE0\xB8\x81", "d", "s", "1", base + "/hash/34")},
        {"line ends of every kind", "\r\n" + good + "\r" + good + "\n\n" + good},
        {"a thousand results on one page",
         [&] {
             // Built in a lambda that is called at once, so the thousand-result body can stand as
             // an element of the const array.
             std::string many;
             for (int n = 0; n < 1000; ++n) {
                 many += result_html("r" + std::to_string(n), "d", "s", "1", base + "/hash/" + std::to_string(n));
             }
             return many;
         }()},
    };
    for (const Case& c : cases) {
        expect_same_rows(*demo, c.body, c.label);
    }
}

// No-results and page count must match the built-in markers on the same bodies: the cap of 20, and
// a page without a marker, where the definition's count is an empty optional.
TEST(DefinitionDifferential, NoResultsAndPageCountAgreeWithTheBuiltInMarkers) {
    const auto demo = shipped("demo");
    ASSERT_TRUE(demo);
    struct Case {
        std::string body;
        bool no_results;
        std::optional<int> pages;
    };
    const Case cases[] = {
        {"<h3>很抱歉，没有找到有关xyz的结果</h3>", true, std::nullopt},
        {"<h3>很抱歉，没有找到有关&#30005;&#24433;的结果</h3>", true, std::nullopt},
        {"<script>var searchInfo = {totalPages:3, currentPage:1};</script>", false, 3},
        {"<script>var searchInfo = {totalPages:25, currentPage:1};</script>", false, 20},  // never beyond 20
        {"<p>no marker</p>", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const DefinitionPage page = read_definition_page(*demo, definition_page_text(*demo, c.body), true);
        EXPECT_EQ(page.no_results, c.no_results) << c.body;
        // For the built-in reader, a no-results page is one with a non-empty echo. The
        // definition's flag must agree on every case, including the one whose keyword is written
        // as character references.
        EXPECT_EQ(page.no_results, !no_results_echo(page_text(c.body)).empty()) << c.body;
        EXPECT_EQ(page.page_count, c.pages) << c.body;
        // Only compared where a count is expected, since the built-in reader's 0 for no marker has
        // no counterpart in an empty optional.
        if (c.pages) {
            EXPECT_EQ(*page.page_count, result_page_count(page_text(c.body))) << c.body;
        }
    }
    // Only a first page can say that nothing was found.
    EXPECT_FALSE(read_definition_page(*demo, u"没有找到有关xyz的结果", false).no_results);
}

}  // namespace
}  // namespace lunvek
