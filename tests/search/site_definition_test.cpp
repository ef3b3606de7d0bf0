// Site definitions as the loader reads them: a minimal definition of each mode loads, and each way of breaking
// one is refused with the one problem a writer needs (the key, the line, for an expression the character).
#include "search/site_definition.h"

#include <gtest/gtest.h>

#include <string>

namespace lunvek {
namespace {

// Line numbers matter to the cases below: they name the line their change lands on.
constexpr char row_definition[] =
    "version = 1\n"                                // 1
    "name = \"Mini\"\n"                            // 2
    "base_url = \"http://127.0.0.1:1/\"\n"         // 3
    "encoding = \"utf-8\"\n"                       // 4
    "search_path = \"/s?q={keyword}&p={page}\"\n"  // 5
    "next_page = 'rel=\"next\"'\n"                 // 6
    "no_results = 'nothing found'\n"               // 7
    "mode = \"row\"\n"                             // 8
    "row = '<li>[\\s\\S]*?</li>'\n"                // 9
    "[fields.name]\n"                              // 10
    "expression = '<b>(.*?)</b>'\n"                // 11
    "[fields.magnet]\n"                            // 12
    "expression = 'href=\"(magnet:[^\"]*)\"'\n";   // 13

constexpr char zip_definition[] =
    "version = 1\n"                            // 1
    "name = \"Mini zip\"\n"                    // 2
    "base_url = \"https://127.0.0.1:2\"\n"     // 3
    "encoding = \"gbk\"\n"                     // 4
    "search_path = \"/s/{keyword}\"\n"         // 5
    "no_results = 'nothing found'\n"           // 6
    "mode = \"zip\"\n"                         // 7
    "[fields.name]\n"                          // 8
    "expression = '<b>(.*?)</b>'\n"            // 9
    "html_unescape = true\n"                   // 10
    "replace = [['<i>', ''], ['</i>', '']]\n"  // 11
    "[fields.infohash]\n"                      // 12
    "expression = 'hash=([0-9a-f]{40})'\n"     // 13
    "[fields.date]\n"                          // 14
    "expression = 'on (\\d+/\\d+/\\d+)'\n"     // 15
    "date_format = '%d/%m/%Y'\n"               // 16
    "trim = true\n";                           // 17

// `base` with its first `from` made `to`; the case fails when `from` is not there, so an edit of the bases
// cannot quietly turn a case into a copy of the valid one.
std::string broken(const std::string& base, const std::string& from, const std::string& to) {
    const std::size_t at = base.find(from);
    EXPECT_NE(at, std::string::npos) << "'" << from << "' is not in the base definition";
    return at == std::string::npos ? base : base.substr(0, at) + to + base.substr(at + from.size());
}

TEST(SiteDefinition, MinimalDefinitionOfEachModeLoads) {
    const DefinitionRead row = parse_site_definition(row_definition, "row.toml");
    ASSERT_TRUE(row.definition) << row.problem;
    EXPECT_EQ(row.problem, "");
    EXPECT_EQ(row.definition->mode, ResultMode::row);
    EXPECT_EQ(row.definition->base_url, "http://127.0.0.1:1");  // the final slash goes: paths begin with one
    EXPECT_TRUE(row.definition->row.given());
    EXPECT_TRUE(row.definition->next_page.given());
    EXPECT_FALSE(row.definition->page_count.given());
    EXPECT_EQ(row.definition->max_pages, 20);
    EXPECT_EQ(row.definition->first_page, 1);
    EXPECT_TRUE(row.definition->magnet.given());
    EXPECT_FALSE(row.definition->infohash.given());

    const DefinitionRead zip = parse_site_definition(zip_definition, "zip.toml");
    ASSERT_TRUE(zip.definition) << zip.problem;
    EXPECT_EQ(zip.definition->mode, ResultMode::zip);
    EXPECT_EQ(zip.definition->encoding, "gbk");
    EXPECT_FALSE(zip.definition->row.given());
    EXPECT_TRUE(zip.definition->infohash.given());
    EXPECT_FALSE(zip.definition->magnet.given());
    EXPECT_TRUE(zip.definition->name_field.html_unescape);
    EXPECT_EQ(zip.definition->name_field.replace.size(), 2U);
    EXPECT_EQ(zip.definition->date.date_format, "%d/%m/%Y");
    EXPECT_TRUE(zip.definition->date.trim);
}

struct BrokenCase {
    const char* what;
    const char* base;
    const char* from;
    const char* to;
    const char* problem;  // a part of the problem, "FILE line N: ..." where the line matters
};

TEST(SiteDefinition, EachBrokenDefinitionIsRefusedWithItsProblem) {
    const BrokenCase cases[] = {
        {"unknown key", row_definition, "name = \"Mini\"\n", "name = \"Mini\"\nnmae = \"x\"\n",
         "mini.toml line 3: unknown key 'nmae'"},
        {"several unknown keys, all named, at the first one's line", row_definition, "mode = \"row\"\n",
         "mode = \"row\"\nrows = 'x'\npages = 3\n", "mini.toml line 9: unknown keys 'pages', 'rows'"},
        {"a typo inside a field's table", row_definition, "expression = '<b>", "expresion = '<b>",
         "mini.toml line 11: unknown key 'expresion' in [fields.name]"},
        {"an unknown field", row_definition, "[fields.magnet]", "[fields.title]",
         "mini.toml line 12: unknown key 'title' in fields (known: name, magnet"},
        {"an expression that does not compile, with its character", row_definition, "row = '<li>[\\s\\S]*?</li>'",
         "row = '<li>(ab'", "mini.toml line 9: row is not a valid expression (at character 8: unexpected end"},
        {"characters beyond U+FFFF count once", row_definition, "row = '<li>[\\s\\S]*?</li>'",
         "row = '\xF0\x9F\x98\x80(x'", "mini.toml line 9: row is not a valid expression (at character 4:"},
        {"a field expression that does not compile", row_definition, "'<b>(.*?)</b>'", "'<b>(.*?)</b>)'",
         "mini.toml line 11: fields.name.expression is not a valid expression (at character 13:"},
        {"a base_url without a host", row_definition, "\"http://127.0.0.1:1/\"", "\"https:///\"",
         "mini.toml line 3: base_url needs a host"},
        {"a base_url with a port but no host", row_definition, "\"http://127.0.0.1:1/\"", "\"http://:8080\"",
         "mini.toml line 3: base_url needs a host"},
        {"a base_url with a user but no host", row_definition, "\"http://127.0.0.1:1/\"", "\"http://me@/x\"",
         "mini.toml line 3: base_url needs a host"},
        {"unknown encoding", row_definition, "\"utf-8\"", "\"utf-9\"", "mini.toml line 4: unknown encoding 'utf-9'"},
        {"no no_results rule", row_definition, "no_results = 'nothing found'\n", "", "mini.toml: needs no_results"},
        {"page_count and next_page both given", row_definition,
         "no_results =", "page_count = '(\\d+) pages'\nno_results =",
         "mini.toml line 6: page_count and next_page cannot both be given"},
        {"page_count without a group", row_definition, "next_page = 'rel=\"next\"'", "page_count = '\\d+ pages'",
         "mini.toml line 6: page_count needs a group"},
        {"zip mode with a row", zip_definition, "mode = \"zip\"\n", "mode = \"zip\"\nrow = '<li>'\n",
         "mini.toml line 8: row is for mode = \"row\""},
        {"row mode without a row", row_definition, "row = '<li>[\\s\\S]*?</li>'\n", "", "mini.toml: needs row"},
        {"an unknown mode", row_definition, "mode = \"row\"", "mode = \"rows\"",
         "mini.toml line 8: mode must be \"row\" or \"zip\""},
        {"no name field", row_definition, "[fields.name]\nexpression = '<b>(.*?)</b>'\n", "",
         "mini.toml line 10: needs [fields.name]"},
        {"neither magnet nor infohash", row_definition, "[fields.magnet]\nexpression = 'href=\"(magnet:[^\"]*)\"'\n",
         "", "needs [fields.magnet] or [fields.infohash]"},
        {"version 2", row_definition, "version = 1", "version = 2", "mini.toml line 1: version must be 1"},
        {"no version", row_definition, "version = 1\n", "", "mini.toml: needs version"},
        {"a field expression without a group", row_definition, "'<b>(.*?)</b>'", "'<b>.*?</b>'",
         "mini.toml line 11: fields.name.expression needs a group"},
        {"search_path without {keyword}", row_definition, "q={keyword}", "q=x",
         "mini.toml line 5: search_path must hold {keyword}"},
        {"search_path with an unknown placeholder", row_definition, "&p={page}", "&p={page}&c={category}",
         "mini.toml line 5: search_path holds {category}; only {keyword} and {page}"},
        {"a space in search_path", row_definition,
         "/s?q=", "/s?q=a b&k=", "mini.toml line 5: search_path must not hold spaces"},
        {"a paged site's search_path without {page}", row_definition, "&p={page}", "",
         "mini.toml line 5: search_path must hold {page}"},
        {"max_pages out of range", row_definition, "mode = \"row\"\n", "mode = \"row\"\nmax_pages = 21\n",
         "mini.toml line 9: max_pages must be a whole number from 1 to 20"},
        {"a replacement that is not a pair", zip_definition, "[['<i>', ''], ['</i>', '']]", "[['<i>']]",
         "mini.toml line 11: fields.name.replace must be ['from', 'to']"},
        {"a date_format without a %-field", zip_definition, "'%d/%m/%Y'", "'d/m/Y'",
         "mini.toml line 16: date_format must hold a %-field"},
        {"a TOML syntax error, with its line", row_definition, "no_results = 'nothing found'",
         "no_results = 'nothing found", "mini.toml line 7: "},
        {"a duplicate key", row_definition, "mode = \"row\"\n", "mode = \"row\"\nmode = \"zip\"\n",
         "mini.toml line 9: "},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DefinitionRead read = parse_site_definition(broken(c.base, c.from, c.to), "mini.toml");
        EXPECT_FALSE(read.definition);
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << "the problem was: " << read.problem;
    }
}

}  // namespace
}  // namespace lunvek
