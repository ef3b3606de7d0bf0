// The page loop without a window: a real lunvek-site on loopback, a sink that records what it is handed.
#include "search/search_loop.h"

#include <gtest/gtest.h>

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
    std::vector<std::string> events;  // "clear", "row <name> <link>", "no results <echo>", "finished <n>"

    std::optional<Text> keyword() override {
        rows_at_read.push_back(rows());
        if (answered_reads >= 0 && static_cast<int>(rows_at_read.size()) > answered_reads) {
            return std::nullopt;
        }
        return keyword_text;
    }
    void no_results(const Text& echo) override { events.push_back("no results " + ansi_to_utf8(echo)); }
    void clear_rows() override { events.push_back("clear"); }
    void add_row(const ResultRow& row) override {
        events.push_back("row " + ansi_to_utf8(row.name) + " " + ansi_to_utf8(row.link));
    }
    void finished(int rows) override { events.push_back("finished " + std::to_string(rows)); }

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

TEST(SearchLoop, HandsTheSinkRowsInPageOrderAndReadsTheKeywordBeforeEveryPage) {
    struct Case {
        const char* name;
        bool failing_site;    // the site answers its first result page with an error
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
         joined({"clear"}, rows_of("alpha release ", 1, 45), {"finished 45"})},
        {"code page 936 names",
         false,
         "电影",
         -1,
         {0, 0},
         joined({"clear"}, rows_of("电影 合集 ", 1, 3, 1000), {"finished 3"})},
        {"nothing found", false, "zzz", -1, {0}, {"no results zzz"}},
        {"nothing found, Chinese echo", false, "没有的东西", -1, {0}, {"no results 没有的东西"}},
        {"first page without a page count", true, "alpha", -1, {0}, {"clear", "finished 0"}},
        // Nobody listens any more from the third read on: the loop stops there.
        {"gone after the first numbered page",
         false,
         "alpha",
         2,
         {0, 0, 20},
         joined({"clear"}, rows_of("alpha release ", 1, 20), {})},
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
        run_search((c.failing_site ? failing_site : site).base(), sink);
        EXPECT_EQ(sink.rows_at_read, c.rows_at_read);
        EXPECT_EQ(sink.events, c.events);
    }
}

}  // namespace
}  // namespace lunvek::testing
