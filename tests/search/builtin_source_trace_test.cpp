// The built-in site's developer trace: a numbered page the search read no rows from leaves one line naming it, and
// the loop goes on with the next page.
#include <gtest/gtest.h>

#include "tests/search/builtin_search.h"
#include "tests/support/test_site.h"
#include "tests/trace_recorder.h"

namespace lunvek::testing {
namespace {

struct NameSink : SearchSink {
    std::vector<std::string> names;
    int finished_rows = -1;

    std::optional<Text> keyword() override { return Text("alpha"); }
    void no_results(const Text& echo) override { ADD_FAILURE() << "no results: " << echo; }
    bool listening() override { return true; }
    void begin(const std::vector<std::string>&) override {}
    void add_rows(const std::vector<SourceRow>& rows) override {
        for (const SourceRow& row : rows) {
            names.push_back(row.row.name);
        }
    }
    void finished(int rows, const std::vector<SourceFailure>&) override { finished_rows = rows; }
};

TEST(BuiltinSource, TracesANumberedPageThatYieldsNoRowsAndReadsTheRest) {
    // 45 entries: result pages of 20, 20 and 5; the site fails the second one.
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        lines.push_back("alpha release " + std::to_string(n) + "\t2020-01-02\t1024\t1\t" + hash_of(n));
    }
    const TestSite site({"--catalogue", write_catalogue("search-loop-trace-catalogue.txt", lines), "--fail-page", "2"});
    TraceRecorder recorder;
    NameSink sink;
    search_builtin(site.base(), sink);

    std::vector<std::string> expected_names;
    for (int n : {1, 2, 20, 41, 45}) {
        expected_names.push_back("alpha release " + std::to_string(n));
    }
    ASSERT_EQ(sink.names.size(), 25u);
    EXPECT_EQ((std::vector<std::string>{sink.names[0], sink.names[1], sink.names[19], sink.names[20], sink.names[24]}),
              expected_names);
    EXPECT_EQ(sink.finished_rows, 25);

    // The failed request traces its own line; the search adds exactly one, for page 2.
    std::vector<std::string> search_lines;
    for (const std::string& line : recorder.messages()) {
        if (line.starts_with("search for ")) {
            search_lines.push_back(line);
        }
    }
    EXPECT_EQ(search_lines, std::vector<std::string>{"search for \"alpha\": result page 2 of 3 yields no results (" +
                                                     search_address(site.base(), "alpha", 2) + ", 0 bytes: )"});
}

}  // namespace
}  // namespace lunvek::testing
