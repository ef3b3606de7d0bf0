// A definition's site searched as one source among others, against real lunvek-sites on loopback: the same
// rows as the built-in reader in UTF-8, and each way a definition's site can fail told in its own word.
#include "search/definition_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "search/builtin_source.h"
#include "search/search_runner.h"
#include "tests/net/scripted_server.h"
#include "tests/support/test_site.h"
#include "tests/trace_recorder.h"
#include "text/encoding.h"

namespace lunvek::testing {
namespace {

// 45 "alpha" entries, then three whose names are Chinese and Cyrillic.
std::string catalogue() {
    // Tab-separated lines of name, date, size, file count and hash. The 45 alpha entries fill
    // three pages at 20 results per page and five pages at 10.
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        lines.push_back("alpha release " + std::to_string(n) + "\t2020-01-02\t1024\t1\t" + hash_of(n));
    }
    for (int n = 1; n <= 3; ++n) {
        lines.push_back("电影 Война и мир " + std::to_string(n) + "\t2015-01-17\t2048\t2\t" + hash_of(1000 + n));
    }
    // write_catalogue returns the path that the tests pass to the site with --catalogue.
    return write_catalogue("definition-source-catalogue.txt", lines);
}

// demo.toml as shipped, pointed at `base`.
std::shared_ptr<SiteDefinition> demo_at(const std::string& base) {
    // Each call reads the shipped file again and works on a copy, so a test can change fields such
    // as name or search_path without affecting another definition.
    const DefinitionRead read = read_site_definition(std::string(LUNVEK_SITES_DIR) + "/demo.toml");
    EXPECT_EQ(read.problem, "");
    auto definition = std::make_shared<SiteDefinition>(*read.definition);
    definition->base_url = base;
    return definition;
}

// The recording methods take the mutex before appending, so rows and events stay whole if sources
// report at the same time. keyword, listening and begin record nothing and take no lock.
struct RecordingSink : SearchSink {
    Text keyword_text;
    std::mutex mutex;
    std::vector<SourceRow> rows;
    std::vector<std::string> events;

    // Every read gets the same keyword and listening is always true, so each search runs to its
    // end.
    std::optional<Text> keyword() override { return keyword_text; }
    bool listening() override { return true; }
    void begin(const std::vector<std::string>&) override {}
    void add_rows(const std::vector<SourceRow>& page) override {
        std::lock_guard lock(mutex);
        rows.insert(rows.end(), page.begin(), page.end());
    }
    void no_results(const Text& echo) override {
        std::lock_guard lock(mutex);
        events.push_back("no results " + ansi_to_utf8(echo));
    }
    // Failures are appended as name:word after the count, in the order the runner hands them over;
    // the expected strings below depend on that order.
    void finished(int count, const std::vector<SourceFailure>& failed) override {
        std::lock_guard lock(mutex);
        std::string event = "finished " + std::to_string(count);
        for (const SourceFailure& failure : failed) {
            event += " " + failure.name + ":" + failure.word;
        }
        events.push_back(event);
    }
};

// The built-in site at `builtin` first ("" for none), then the definitions' sites.
SourceList sources_of(const std::string& builtin, const std::vector<std::shared_ptr<SiteDefinition>>& sites) {
    // The built-in source is told it is alone only when no definitions follow. That flag decides
    // whether a first page without a page count is named as a failure, as builtin_source_test.cpp
    // shows.
    SourceList sources;
    if (!builtin.empty()) {
        sources.push_back(std::make_unique<BuiltinSource>(builtin, sites.empty()));
    }
    for (const auto& site : sites) {
        sources.push_back(std::make_unique<DefinitionSource>(site));
    }
    return sources;
}

TEST(DefinitionSource, TheDemoDefinitionFindsTheBuiltInSitesRowsInUtf8) {
    // 20 results per page makes the 45 alpha entries three pages and the three Chinese ones a
    // single page.
    TestSite site({"--catalogue", catalogue(), "--results-per-page", "20"});
    for (const std::string keyword : {"alpha", "电影"}) {
        // The built-in source and the demo definition point at the same site, so each row should
        // arrive twice, once from each source.
        const SourceList sources = sources_of(site.base(), {demo_at(site.base())});
        RecordingSink sink;
        sink.keyword_text = utf8_to_ansi(keyword);
        run_search(sources, sink);

        std::vector<SourceRow> builtin, defined;
        // source is the row's index in the source list: 0 is the built-in site, and the definition
        // follows it.
        for (const SourceRow& row : sink.rows) {
            (row.source == 0 ? builtin : defined).push_back(row);
        }
        const std::size_t expected = keyword == "alpha" ? 45 : 3;  // three pages, or one
        ASSERT_EQ(builtin.size(), expected) << keyword;
        ASSERT_EQ(defined.size(), expected) << keyword;
        // A single finished event counts the rows of both sources and names no failure.
        EXPECT_EQ(sink.events, (std::vector<std::string>{"finished " + std::to_string(2 * expected)})) << keyword;
        for (std::size_t n = 0; n < expected; ++n) {
            // The built-in rows are code page 936 and flagged so, while the definition's rows are
            // UTF-8.
            EXPECT_FALSE(builtin[n].utf8);
            EXPECT_TRUE(defined[n].utf8);
            // In page order, the same row; the definition's in UTF-8, so the Cyrillic is there as written.
            EXPECT_EQ(defined[n].row.name, ansi_to_utf8(builtin[n].row.name));
            EXPECT_EQ(defined[n].row.created, builtin[n].row.created);
            EXPECT_EQ(defined[n].row.size, builtin[n].row.size);
            EXPECT_EQ(defined[n].row.file_count, builtin[n].row.file_count);
            EXPECT_EQ(defined[n].row.link, builtin[n].row.link);
            // Every definition link is a magnet, so the built-in links compared with them were
            // converted from detail links too.
            EXPECT_EQ(defined[n].row.link.rfind("magnet:?xt=urn:btih:", 0), 0u) << defined[n].row.link;
        }
        if (keyword != "alpha") {
            // The Cyrillic text is looked for in the definition's UTF-8 row, as it was written in
            // the catalogue.
            EXPECT_NE(defined[0].row.name.find("Война и мир"), std::string::npos) << defined[0].row.name;
        }
    }
}

TEST(DefinitionSource, EachFailureHasItsWordAndAChangedLayoutIsTold) {
    TestSite site({"--catalogue", catalogue()});
    TestSite failing({"--catalogue", catalogue(), "--fail-page", "1"});
    auto changed = demo_at(site.base());
    changed->name = "Changed";
    changed->search_path = "/?q={keyword}&p={page}";  // the home page: neither results nor "nothing found"
    // Nothing answers at dead_base, so Dead fails with the word unreachable.
    auto dead = demo_at(dead_base());
    dead->name = "Dead";
    // This site answers its first result page with an error, which appears in the expected word as
    // HTTP 500.
    auto broken = demo_at(failing.base());
    broken->name = "Broken";

    TraceRecorder trace;
    // There is no built-in source here. The last, unchanged definition supplies all 45 rows while
    // the other three fail.
    const SourceList sources = sources_of("", {changed, dead, broken, demo_at(site.base())});
    RecordingSink sink;
    sink.keyword_text = "alpha";
    run_search(sources, sink);
    // After the total of the rows that came, the failures follow in source order, each with its
    // own word.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"finished 45 Changed:the pages of Changed no longer match its "
                                                     "definition Dead:unreachable Broken:HTTP 500"}));
    const auto messages = trace.messages();
    // The changed definition must also leave a trace line naming itself and the address it asked
    // for, its search path at page 1.
    const bool traced = std::any_of(messages.begin(), messages.end(), [&](const std::string& line) {
        return line.find("Changed") != std::string::npos &&
               line.find(site.base() + "/?q=alpha&p=1") != std::string::npos;
    });
    EXPECT_TRUE(traced) << "no trace line names the definition and the address";

    // A site that says it found nothing is not a failure: the search ends with no results.
    const SourceList one = sources_of("", {demo_at(site.base())});
    RecordingSink none;
    none.keyword_text = "nothing-like-this";
    // This keyword matches no entry, so the site's no-results page ends the search with the echo
    // alone and no finished event.
    run_search(one, none);
    EXPECT_EQ(none.events, (std::vector<std::string>{"no results nothing-like-this"}));
}

TEST(DefinitionSource, AFirstPageWithoutAUsableResultIsAFailureWithItsOwnWord) {
    // 5000 word characters. With (\w|\w\w)* these can be split in exponentially many ways before
    // the lookahead for a NUL byte fails, so the work limit is reached first.
    const std::string runaway(5000, 'w');
    // Each known target gets its own body. Any other target, such as /s?q=empty, gets a 200 with
    // an empty body.
    ScriptedServer server([&](Exchange& exchange) {
        const std::string& target = exchange.request.target;
        std::string body;
        if (target == "/s?q=blank") {  // the rows still match, their cells moved
            // Both rows match the row expression, but neither has a <b> name or a btih: hash, so
            // the page holds only blank rows.
            body = "<li><h6>one</h6> <i>0123456789abcdef0123456789abcdef01234567</i></li><li><h6>two</h6></li>";
        } else if (target == "/s?q=runaway") {
            body = "<li>" + runaway + "</li>";
        } else if (target == "/s?q=good") {
            // One good row beside a blank one: the blank row is dropped and the page still counts
            // as ok.
            body = "<li><b>good</b></li><li><h6>blank</h6></li>";
        }
        exchange.send(http_response("200 OK", "Content-Type: text/html\r\n", body));
    });
    // The definition has name and infohash fields but no magnet field, and runs in row mode over
    // <li> blocks.
    const std::string definition_text =
        "version = 1\nname = \"Moved\"\nbase_url = \"" + server.url("") +
        "\"\nencoding = \"utf-8\"\nsearch_path = \"/s?q={keyword}\"\nno_results = 'nothing found'\nmode = \"row\"\n"
        "row = '<li>[\\s\\S]*?</li>'\n[fields.name]\nexpression = '<b>(.*?)</b>'\n"
        "[fields.infohash]\nexpression = 'btih:(\\w+)'\n";
    const DefinitionRead read = parse_site_definition(definition_text, "moved.toml");
    ASSERT_EQ(read.problem, "");
    // An expression that backtracks without end over the runaway page.
    const DefinitionRead runaway_read =
        parse_site_definition(std::string(definition_text)
                                  .replace(definition_text.find("'<b>(.*?)</b>'"), 14, "'<li>(\\w|\\w\\w)*(?=\\x00)'"),
                              "runaway.toml");
    ASSERT_EQ(runaway_read.problem, "");

    // definition is a reference into read and runaway_read, which both outlive the loop.
    const struct {
        const SiteDefinition& definition;
        const char* keyword;
        DefinitionStatus status;
        const char* word;
        std::size_t rows;
    } cases[] = {
        {*read.definition, "blank", DefinitionStatus::layout_changed,
         "the pages of Moved no longer match its definition", 0},
        {*read.definition, "empty", DefinitionStatus::empty_page, "the site sent an empty page", 0},
        {*runaway_read.definition, "runaway", DefinitionStatus::stopped_by_limit,
         "an expression of Moved stopped at the engine's work limit", 0},
        {*read.definition, "good", DefinitionStatus::ok, "", 1},  // the blank row beside it is left out
    };
    for (const auto& c : cases) {
        std::vector<DefinitionRow> rows;
        // Collects every page of rows the fetch hands over and returns true each time.
        const DefinitionOutcome outcome = fetch_definition(c.definition, c.keyword, [&](const auto& page) {
            rows.insert(rows.end(), page.begin(), page.end());
            return true;
        });
        EXPECT_EQ(outcome.status, c.status) << c.keyword;
        // word() gives the text shown beside the site's name; an ok outcome has an empty word.
        EXPECT_EQ(outcome.word(c.definition), c.word) << c.keyword;
        // None of these pages holds the no_results text, so none of them may count as nothing
        // found.
        EXPECT_FALSE(outcome.no_results) << c.keyword;
        ASSERT_EQ(rows.size(), c.rows) << c.keyword;
        // Only the good row may come through; any other name means a blank row got in.
        for (const DefinitionRow& row : rows) {
            EXPECT_EQ(row.name, "good") << c.keyword;
        }
    }
}

// Arrival (ms since the site started) and target of every result page request the site logged.
std::vector<std::pair<double, std::string>> logged_pages(const std::string& log) {
    // Each logged line starts with the target and a tab. stod reads the arrival time starting two
    // characters after the tab.
    std::vector<std::pair<double, std::string>> requests;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        const std::size_t tab = line.find('\t');
        // Only lines for result pages are kept; any other line in the log is skipped.
        if (line.starts_with("/search?") && tab != std::string::npos) {
            requests.emplace_back(std::stod(line.substr(tab + 2)), line.substr(0, tab));
        }
    }
    return requests;
}

TEST(DefinitionSource, ARequestDelayAsksOnePageAtATimeWithThePauseBetween) {
    // The old log is removed first, so lines left from an earlier run are not counted.
    const std::string log = std::filesystem::temp_directory_path() / "definition-delay.log";
    std::filesystem::remove(log);
    // 10 results per page turns the 45 alpha entries into five pages: four of 10 and one of 5.
    TestSite site({"--catalogue", catalogue(), "--results-per-page", "10", "--log", log});
    auto polite = demo_at(site.base());
    // With 300 ms between requests, pages must be asked for one after another, each at least this
    // long after the one before.
    polite->request_delay_ms = 300;
    std::vector<int> page_sizes;
    const DefinitionOutcome outcome = fetch_definition(*polite, "alpha", [&](const std::vector<DefinitionRow>& rows) {
        page_sizes.push_back(static_cast<int>(rows.size()));
        return true;
    });
    EXPECT_EQ(outcome.status, DefinitionStatus::ok);
    EXPECT_EQ(page_sizes, (std::vector<int>{10, 10, 10, 10, 5}));
    const auto requests = logged_pages(log);
    ASSERT_EQ(requests.size(), 5u);
    // n counts from 0, so request n is page n + 1. Every page after the first must arrive at least
    // 300 ms after its predecessor.
    for (std::size_t n = 1; n < requests.size(); ++n) {
        EXPECT_EQ(requests[n].second, "/search?keyword=alpha&p=" + std::to_string(n + 1));
        EXPECT_GE(requests[n].first - requests[n - 1].first, 300.0) << "page " << n + 1 << " asked too soon";
    }
}

TEST(SiteDefinitionFolders, TheUsersFileWinsAndEveryMissingOrRefusedSiteIsTold) {
    const std::filesystem::path user = std::filesystem::temp_directory_path() / "definition-folders";
    // Starts from an empty folder, so files left from an earlier run are not read.
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(user);
    std::string text;
    {
        std::ifstream shipped(std::string(LUNVEK_SITES_DIR) + "/demo.toml");
        text.assign(std::istreambuf_iterator<char>(shipped), {});
    }
    // The user's demo.toml is the shipped one with only its name changed, so it parses, and its
    // name shows which file was read.
    std::ofstream(user / "demo.toml") << [&] {
        std::string mine = text;
        mine.replace(mine.find("name = \"演示站点\""), std::string("name = \"演示站点\"").size(), "name = \"Mine\"");
        return mine;
    }();
    std::ofstream(user / "typo.toml") << "version = 1\nnmae = \"x\"\n";
    Sources file;
    // Five entries: one to read, one disabled, one refused, one with no file, and one whose name
    // leads out of the folder.
    file.sites = {{"demo", true}, {"off", false}, {"typo", true}, {"absent", true}, {"../demo", true}};
    // The user folder is listed before the shipped one, and the user's demo.toml is the one read.
    const SiteDefinitionsRead read = read_enabled_sites(file, {user, LUNVEK_SITES_DIR});
    // Only demo is read; off is skipped without a problem because it is not enabled.
    ASSERT_EQ(read.definitions.size(), 1u);
    EXPECT_EQ(read.definitions[0]->name, "Mine");
    // Three problems in entry order: the refused file with its line and key, then each missing
    // file quoted by name. ../demo is reported as missing rather than being read.
    ASSERT_EQ(read.problems.size(), 3u);
    EXPECT_NE(read.problems[0].find("typo.toml line 2: unknown key 'nmae'"), std::string::npos) << read.problems[0];
    EXPECT_NE(read.problems[1].find("\"absent.toml\""), std::string::npos) << read.problems[1];
    EXPECT_NE(read.problems[2].find("\"../demo.toml\""), std::string::npos) << read.problems[2];
    std::filesystem::remove_all(user);
}

TEST(DefinitionSource, TheDefinitionsUserAgentIsSentAndAWindows1251PageIsRead) {
    // A page in windows-1251: "Война" is C2 EE E9 ED E0 there.
    ScriptedServer server([](Exchange& exchange) {
        // Every request gets this same page, whatever its target.
        exchange.send(http_response(
            "200 OK", "Content-Type: text/html\r\n",
            "<li><b>\xC2\xEE\xE9\xED\xE0 &amp; 1</b> btih:0123456789abcdef0123456789abcdef01234567</li>"));
    });
    // user_agent is set so the request can be checked for it, and html_unescape turns &amp; into
    // &.
    const DefinitionRead row_mode = parse_site_definition(
        "version = 1\nname = \"x\"\nbase_url = \"" + server.url("") +
            "\"\nencoding = \"windows-1251\"\nuser_agent = \"DefinitionWriter/1.0 (+test)\"\n"
            "search_path = \"/s?q={keyword}\"\nno_results = 'nothing'\nmode = \"row\"\nrow = '<li>[\\s\\S]*?</li>'\n"
            "[fields.name]\nexpression = '<b>(.*?)</b>'\nhtml_unescape = true\n"
            "[fields.infohash]\nexpression = 'btih:(\\w+)'\n",
        "cyrillic.toml");
    ASSERT_EQ(row_mode.problem, "");
    std::vector<DefinitionRow> rows;
    const DefinitionOutcome outcome =
        fetch_definition(*row_mode.definition, "Война", [&](const std::vector<DefinitionRow>& page) {
            rows.insert(rows.end(), page.begin(), page.end());
            return true;
        });
    EXPECT_EQ(outcome.status, DefinitionStatus::ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Война & 1");
    // With no magnet field, the magnet is built from the captured infohash with a dn parameter
    // appended.
    EXPECT_EQ(
        rows[0].magnet,
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=%D0%92%D0%BE%D0%B9%D0%BD%D0%B0%20%26%201");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The keyword is converted to windows-1251 before percent-encoding, one byte per letter.
    EXPECT_EQ(requests[0].target, "/s?q=%C2%EE%E9%ED%E0");  // the keyword in the site's encoding
    EXPECT_NE(requests[0].raw.find("\r\nUser-Agent: DefinitionWriter/1.0 (+test)\r\n"), std::string::npos)
        << requests[0].raw;
}

// A site that never answers holds the search only while somebody listens: then the request ends at once.
TEST(DefinitionSource, ASilentSiteIsLeftAtOnceWhenNobodyListens) {
    // The server takes the request and never answers it.
    ScriptedServer server([](Exchange& exchange) { exchange.stay_silent(); });
    const auto started = std::chrono::steady_clock::now();
    // Listening ends 300 ms in. The fetch must notice and give up within the 3 seconds checked
    // below.
    const auto deaf_from = started + std::chrono::milliseconds(300);
    // The last argument is asked whether anyone still listens; once it turns false, the pending
    // request ends with no rows.
    const DefinitionOutcome outcome = fetch_definition(
        *demo_at(server.url("")), "alpha", [](const std::vector<DefinitionRow>&) { return true; },
        [&] { return std::chrono::steady_clock::now() < deaf_from; });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(outcome.rows, 0);
    // Exactly one request: once nobody listens, no further page is asked for.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(DefinitionSource, AddressesCarryTheKeywordInTheSitesEncoding) {
    auto definition = demo_at("http://127.0.0.1:9");
    // The path carries both placeholders, the keyword and then the page.
    definition->search_path = "/s/{keyword}/{page}";
    // In UTF-8, every non-ASCII byte, the space and & are percent-encoded. The page argument
    // counts from 0 and is added to the definition's first page number, so index 0 with the demo's
    // first page gives 1.
    EXPECT_EQ(definition_address(*definition, "电影 a&b", 0), "http://127.0.0.1:9/s/%E7%94%B5%E5%BD%B1%20a%26b/1");
    // gbk encodes each Chinese character as two bytes, and with first_page 0 the index 2 is sent
    // as 2.
    definition->encoding = "gbk";
    definition->first_page = 0;
    EXPECT_EQ(definition_address(*definition, "电影", 2), "http://127.0.0.1:9/s/%B5%E7%D3%B0/2");
    // A keyword that holds a placeholder is the user's text.
    EXPECT_EQ(definition_address(*definition, "{page}", 0), "http://127.0.0.1:9/s/%7Bpage%7D/0");
}

}  // namespace
}  // namespace lunvek::testing
