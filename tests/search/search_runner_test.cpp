// Several sources at once against real lunvek-sites on loopback (their result pages and their Torznab API):
// rows as each source's pages arrive, the count over all of them, failed sources named, and the no-results
// outcome only when every source found nothing.
#include "search/search_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

#include "search/builtin_source.h"
#include "search/torznab_source.h"
#include "tests/net/scripted_server.h"
#include "tests/support/test_site.h"
#include "text/encoding.h"

namespace lunvek::testing {
namespace {

using Clock = std::chrono::steady_clock;

// 45 "alpha" entries and three Chinese ones.
std::string catalogue() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        lines.push_back("alpha release " + std::to_string(n) + "\t2020-01-02\t1024\t1\t" + hash_of(n));
    }
    for (int n = 1; n <= 3; ++n) {
        lines.push_back("电影 合集 " + std::to_string(n) + "\t2015-01-17\t2048\t2\t" + hash_of(1000 + n));
    }
    return write_catalogue("source-search-catalogue.txt", lines);
}

// Records in UTF-8; the search serialises the calls, the lock only makes the test's own reads safe.
struct RecordingSink : SearchSink {
    Text keyword_text;
    int rows_until_deaf = -1;                              // after this many rows nobody listens; -1: always listening
    Clock::time_point deaf_at = Clock::time_point::max();  // from then on nobody listens
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<SourceRow> rows;
    std::vector<Clock::time_point> row_times;
    std::vector<std::string> events;  // "begin", "no results <echo>", "finished <n> <name>:<word>..."

    std::optional<Text> keyword() override { return keyword_text; }
    bool listening() override {
        std::lock_guard lock(mutex);
        return (rows_until_deaf < 0 || static_cast<int>(rows.size()) < rows_until_deaf) && Clock::now() < deaf_at;
    }
    void begin(const std::vector<std::string>& source_names) override {
        std::lock_guard lock(mutex);
        names = source_names;
        events.emplace_back("begin");
    }
    void add_rows(const std::vector<SourceRow>& page) override {
        std::lock_guard lock(mutex);
        for (const SourceRow& row : page) {
            rows.push_back(row);
            row_times.push_back(Clock::now());
        }
    }
    void no_results(const Text& echo) override {
        std::lock_guard lock(mutex);
        events.push_back("no results " + ansi_to_utf8(echo));
    }
    void finished(int count, const std::vector<SourceFailure>& failed) override {
        std::lock_guard lock(mutex);
        std::string event = "finished " + std::to_string(count);
        for (const SourceFailure& failure : failed) {
            event += " " + failure.name + ":" + failure.word;
        }
        events.push_back(event);
    }

    // How many rows each source gave, by index.
    std::map<int, int> rows_by_source() {
        std::map<int, int> counts;
        for (const SourceRow& row : rows) {
            ++counts[row.source];
        }
        return counts;
    }
};

TorznabIndexer indexer(const std::string& name, const std::string& base, const std::string& apikey = {}) {
    return {name, base + "/api", apikey};
}

// The built-in site at `builtin` first ("" for none), then the indexers.
SourceList sources_of(const std::string& builtin, const std::vector<TorznabIndexer>& torznab) {
    SourceList sources;
    if (!builtin.empty()) {
        sources.push_back(std::make_unique<BuiltinSource>(builtin, torznab.empty()));
    }
    for (const TorznabIndexer& source : torznab) {
        sources.push_back(std::make_unique<TorznabSource>(source));
    }
    return sources;
}

// The events of a search that had something to show: it began first.
std::vector<std::string> begun(const std::string& event) {
    return {"begin", event};
}

TEST(SearchRunner, EnabledSourcesInTheFilesOrderWithNamesOnOneLine) {
    Sources file;
    file.builtin_enabled = false;
    file.torznab = {{"a\tb\nc", "http://127.0.0.1:1/api", "k", true},
                    {"off", "http://127.0.0.1:2/api", "", false},
                    {"电影 d", "http://127.0.0.1:3/api", "", true}};
    const SearchSources sources = enabled_sources(file, "http://127.0.0.1:4", {});
    EXPECT_EQ(source_names(sources.sources), (std::vector<std::string>{"a b c", "电影 d"}));
    EXPECT_EQ(dynamic_cast<const TorznabSource&>(*sources.sources[0]).indexer().apikey, "k");
    file.builtin_enabled = true;
    EXPECT_EQ(source_names(enabled_sources(file, "http://127.0.0.1:4", {}).sources),
              (std::vector<std::string>{builtin_source_name, "a b c", "电影 d"}));
    EXPECT_EQ(source_names(enabled_sources(Sources{}, "http://127.0.0.1:4", {}).sources),
              std::vector<std::string>{builtin_source_name});
}

TEST(SearchRunner, EverySourceAtOnceTheFastOnesRowsFirstFailuresNamedWithTheCount) {
    const std::string entries = catalogue();
    TestSite builtin({"--catalogue", entries});
    TestSite slow({"--catalogue", entries, "--delay-ms", "1500"});
    TestSite keyed({"--catalogue", entries, "--apikey", "right"});

    const SourceList sources =
        sources_of(builtin.base(), {indexer("slow", slow.base()), indexer("dead", dead_base()),
                                    indexer("keyed", keyed.base(), "wrong"), indexer("fast", builtin.base())});
    RecordingSink sink;
    sink.keyword_text = utf8_to_ansi("alpha");
    const Clock::time_point start = Clock::now();
    run_search(sources, sink);

    EXPECT_EQ(sink.names, (std::vector<std::string>{builtin_source_name, "slow", "dead", "keyed", "fast"}));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "finished 135 dead:unreachable keyed:API key refused"}));
    EXPECT_EQ(sink.rows_by_source(), (std::map<int, int>{{0, 45}, {1, 45}, {4, 45}}));
    // Every row of the fast sources came before the slow one's first page was answered.
    Clock::time_point last_fast{}, first_slow = Clock::time_point::max();
    for (std::size_t i = 0; i < sink.rows.size(); ++i) {
        if (sink.rows[i].source == 1) {
            first_slow = std::min(first_slow, sink.row_times[i]);
        } else {
            last_fast = std::max(last_fast, sink.row_times[i]);
        }
    }
    EXPECT_LT(last_fast, first_slow);
    EXPECT_GE(first_slow - start, std::chrono::milliseconds(1500));

    // The built-in site's rows in its page order, without seeders; an indexer's with them.
    std::vector<std::string> builtin_names;
    for (const SourceRow& row : sink.rows) {
        if (row.source == 0) {
            builtin_names.push_back(ansi_to_utf8(row.row.name));
            EXPECT_FALSE(row.seeders.has_value());
        } else {
            EXPECT_TRUE(row.seeders.has_value());
        }
    }
    ASSERT_EQ(builtin_names.size(), 45U);
    EXPECT_EQ(builtin_names.front(), "alpha release 1");
    EXPECT_EQ(builtin_names.back(), "alpha release 45");
}

TEST(SearchRunner, NoResultsOnlyWhenEverySourceAnsweredAndFoundNothing) {
    const std::string entries = catalogue();
    TestSite site({"--catalogue", entries});
    const struct {
        const char* what;
        bool builtin;
        bool dead_builtin;
        std::vector<TorznabIndexer> torznab;
        const char* keyword;
        std::string event;
    } cases[] = {
        {"all found nothing: the built-in site's echo",
         true,
         false,
         {indexer("a", site.base())},
         "nothing",
         "no results nothing"},
        {"indexers only: the keyword",
         false,
         false,
         {indexer("a", site.base()), indexer("b", site.base())},
         "电影 zzz",
         "no results 电影 zzz"},
        {"one found nothing, the other rows", true, false, {indexer("a", site.base())}, "电影", "finished 6"},
        {"nothing found but one failed",
         true,
         false,
         {indexer("dead", dead_base())},
         "nothing",
         "finished 0 dead:unreachable"},
        {"the built-in site unreachable",
         true,
         true,
         {indexer("a", site.base())},
         "电影",
         "finished 3 " + std::string(builtin_source_name) + ":unreachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceList sources = sources_of(c.builtin ? (c.dead_builtin ? dead_base() : site.base()) : "", c.torznab);
        RecordingSink sink;
        sink.keyword_text = utf8_to_ansi(c.keyword);
        run_search(sources, sink);
        // Nothing found anywhere leaves the earlier search's rows: the sink never began.
        EXPECT_EQ(sink.events, c.event.starts_with("no results") ? std::vector<std::string>{c.event} : begun(c.event));
    }
}

TEST(SearchRunner, NobodyListeningStopsEverySourceWithoutAnOutcome) {
    const std::string entries = catalogue();
    TestSite site({"--catalogue", entries, "--results-per-page", "1"});
    const SourceList sources = sources_of(site.base(), {indexer("a", site.base())});
    RecordingSink sink;
    sink.keyword_text = utf8_to_ansi("alpha");
    sink.rows_until_deaf = 3;
    run_search(sources, sink);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"begin"}));
    // The indexer's one page came in one piece; the built-in site stopped asking for pages once nobody listened.
    EXPECT_LE(sink.rows_by_source()[1], 45);
    EXPECT_LE(sink.rows_by_source()[0], 3);
}

TEST(SearchRunner, AnIndexerStillAnsweringIsCancelledOnceNobodyListens) {
    const std::string entries = catalogue();
    TestSite site({"--catalogue", entries});
    // Two bytes a second, never stalled, for longer than the test waits.
    ScriptedServer trickling([](Exchange& ex) {
        ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<rss>");
        for (int n = 0; n < 40 && ex.pause(std::chrono::milliseconds(500)) && ex.send("  "); ++n) {
        }
        ex.close();
    });
    const struct {
        const char* what;
        bool builtin;
        int rows_until_deaf;
        std::chrono::milliseconds deaf_after;
    } cases[] = {
        {"the built-in site's rows were the last listened to", true, 3, std::chrono::hours(1)},
        {"the window went while only the indexer was asked", false, -1, std::chrono::milliseconds(500)},
    };
    for (const auto& c : cases) {
        const SourceList sources = sources_of(c.builtin ? site.base() : "", {indexer("slow", trickling.url(""))});
        RecordingSink sink;
        sink.keyword_text = utf8_to_ansi("alpha");
        sink.rows_until_deaf = c.rows_until_deaf;
        const auto started = Clock::now();
        sink.deaf_at = started + c.deaf_after;
        run_search(sources, sink);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(3)) << c.what;
        // No outcome; the rows that came before were begun with.
        EXPECT_EQ(sink.events, c.builtin ? std::vector<std::string>{"begin"} : std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
}  // namespace lunvek::testing
