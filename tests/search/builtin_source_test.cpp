// The built-in site without a window: a real lunvek-site on loopback, a sink that records what it is handed.
#include <gtest/gtest.h>

#include "tests/search/builtin_search.h"
#include "tests/support/test_site.h"
#include "text/encoding.h"

namespace lunvek::testing {
namespace {

// 45 "alpha" entries (result pages of 20, 20 and 5) and three Chinese ones.
std::string catalogue() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        lines.push_back("alpha release " + std::to_string(n) + "\t2020-01-02\t1024\t1\t" + hash_of(n));
    }
    for (int n = 1; n <= 3; ++n) {
        lines.push_back("电影 合集 " + std::to_string(n) + "\t2015-01-17\t2048\t2\t" + hash_of(1000 + n));
    }
    return write_catalogue("search-loop-catalogue.txt", lines);
}

// Everything the loop hands over, in UTF-8 where it is text, so failures read plainly.
struct RecordingSink : SearchSink {
    Text keyword_text;
    int answered_reads = -1;          // reads answered before nobody listens any more; -1: all of them
    std::vector<int> rows_at_read;    // rows received when each keyword read came
    std::vector<std::string> events;  // "begin 1", "row <name> <link>", "no results <echo>", "finished <n>"

    std::optional<Text> keyword() override {
        rows_at_read.push_back(rows());
        if (answered_reads >= 0 && static_cast<int>(rows_at_read.size()) > answered_reads) {
            return std::nullopt;
        }
        return keyword_text;
    }
    bool listening() override { return true; }
    void no_results(const Text& echo) override { events.push_back("no results " + ansi_to_utf8(echo)); }
    void begin(const std::vector<std::string>& names) override {
        events.push_back("begin " + std::to_string(names.size()));
    }
    void add_rows(const std::vector<SourceRow>& rows) override {
        for (const SourceRow& row : rows) {
            events.push_back("row " + ansi_to_utf8(row.row.name) + " " + ansi_to_utf8(row.row.link));
        }
    }
    void finished(int rows, const std::vector<SourceFailure>& failed) override {
        std::string event = "finished " + std::to_string(rows);
        for (const SourceFailure& failure : failed) {
            event += ", " + failure.name + ": " + failure.word;
        }
        events.push_back(event);
    }

    int rows() const {
        int count = 0;
        for (const auto& event : events) {
            count += event.starts_with("row ");
        }
        return count;
    }
};

std::vector<std::string> rows_of(const std::string& prefix, int first, int last, int hash_base = 0) {
    std::vector<std::string> rows;
    for (int n = first; n <= last; ++n) {
        rows.push_back("row " + prefix + std::to_string(n) + " magnet:?xt=urn:btih:" + hash_of(hash_base + n));
    }
    return rows;
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& middle,
                                std::vector<std::string> tail) {
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(BuiltinSource, HandsTheSinkRowsInPageOrderAndReadsTheKeywordBeforeEveryPage) {
    struct Case {
        const char* name;
        bool failing_site;    // the site answers its first result page with an error and no body
        std::string keyword;  // UTF-8
        int answered_reads;
        std::vector<int> rows_at_read;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"three pages",
         false,
         "alpha",
         -1,
         {0, 0, 20, 40},
         joined({"begin 1"}, rows_of("alpha release ", 1, 45), {"finished 45"})},
        {"code page 936 names",
         false,
         "电影",
         -1,
         {0, 0},
         joined({"begin 1"}, rows_of("电影 合集 ", 1, 3, 1000), {"finished 3"})},
        {"nothing found", false, "zzz", -1, {0}, {"no results zzz"}},
        {"nothing found, Chinese echo", false, "没有的东西", -1, {0}, {"no results 没有的东西"}},
        // No answer to the first page: the list is emptied as always, and the site named as not searched.
        {"first page failed", true, "alpha", -1, {0}, {"begin 1", "finished 0, 内置站点: unreachable"}},
        // Nobody listens any more from the third read on: the loop stops there.
        {"gone after the first numbered page",
         false,
         "alpha",
         2,
         {0, 0, 20},
         joined({"begin 1"}, rows_of("alpha release ", 1, 20), {})},
        {"gone before the first page", false, "alpha", 0, {0}, {}},
    };
    const std::string file = catalogue();
    // Two sites for all cases: each one takes seconds to stop while the connection pool holds it open.
    const TestSite site({"--catalogue", file});
    const TestSite failing_site({"--catalogue", file, "--fail-page", "1"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        sink.keyword_text = utf8_to_ansi(c.keyword);
        sink.answered_reads = c.answered_reads;
        search_builtin((c.failing_site ? failing_site : site).base(), sink);
        EXPECT_EQ(sink.rows_at_read, c.rows_at_read);
        EXPECT_EQ(sink.events, c.events);
    }
}

// A first page that came but holds neither marker (another layout): alone, the search ends as it always did,
// with a count of 0; among other sources the site is named with the reason.
TEST(BuiltinSource, AFirstPageWithoutAPageCountIsNamedOnlyAmongOtherSources) {
    const TestSite other_layout({"--catalogue", catalogue(), "--layout", "alt"});
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "alone" : "among others");
        SourceList sources;
        sources.push_back(std::make_unique<BuiltinSource>(other_layout.base(), alone));
        RecordingSink sink;
        sink.keyword_text = "alpha";
        run_search(sources, sink);
        EXPECT_EQ(sink.events, (std::vector<std::string>{
                                   "begin 1", alone ? "finished 0" : "finished 0, 内置站点: no result pages"}));
    }
}

}  // namespace
}  // namespace lunvek::testing
