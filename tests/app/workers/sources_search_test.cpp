// Searches of several sources in a real window: the built-in lunvek-site beside Torznab indexers (other
// lunvek-sites' API, one of them slow), and what a sources file the program cannot read does to a search.
#include <gtest/gtest.h>

#include <fstream>

#include "app/workers/globals.h"
#include "app/workers/search_worker.h"
#include "search/source_search.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

// 45 "alpha" entries, three result pages of the built-in site and one Torznab page.
std::string catalogue() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        lines.push_back("alpha release " + std::to_string(n) + "\t2020-01-02\t1048576\t3\t" + hash_of(n));
    }
    return write_catalogue("sources-catalogue.txt", lines);
}

class SourcesSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
        entries_ = catalogue();
        site_ = std::make_unique<TestSite>(std::vector<std::string>{"--catalogue", entries_});
        sources_file_ = test_folder() + "/sources.toml";
        std::filesystem::remove(sources_file_);
        AppSettings settings = settings_for(site_->base());
        settings.sources_file = sources_file_;
        window_ = std::make_unique<WindowUnderTest>(settings);
        pump_until([&] { return !controls(window()).hot_label.get_text().empty(); });
    }
    void TearDown() override {
        for (auto* box : visible_message_boxes()) {
            box->response(Gtk::RESPONSE_OK);
        }
        window_.reset();
        site_.reset();
        std::filesystem::remove(sources_file_);
    }
    MainWindow& window() { return **window_; }
    ResultList& list() { return controls(window()).result_list; }
    std::string status() { return controls(window()).status_label.get_text(); }

    void write_sources(const std::string& content) {
        std::ofstream file(sources_file_);
        file << content;
    }
    // The status of an earlier search is wiped first, so waiting for the final one waits for this search's.
    void search(const std::string& keyword) {
        controls(window()).status_label.set_text({});
        controls(window()).keyword_box.set_text(Utf8::from_utf8(keyword));
        controls(window()).search_button.clicked();
    }
    bool wait_for_final_status() {
        return pump_until([&] { return status().find("已搜索完毕") != std::string::npos; }, 20s);
    }
    std::vector<std::string> column_titles() {
        std::vector<std::string> titles;
        for (Gtk::TreeViewColumn* column : list().view().get_columns()) {
            titles.push_back(column->get_title());
        }
        return titles;
    }

    std::string entries_;
    std::string sources_file_;
    std::unique_ptr<TestSite> site_;
    std::unique_ptr<WindowUnderTest> window_;
};

const std::vector<std::string> six_columns{"序号", "名称", "创建日期", "文件大小", "文件数量", "磁力链"};

TEST_F(SourcesSearchTest, TheFastSourcesRowsComeFirstThenTheSlowOnesWithSourceSeedersAndOneCount) {
    TestSite slow({"--catalogue", entries_, "--delay-ms", "2000"});
    write_sources(
        "[builtin]\nenabled = true\n\n"
        "[[torznab]]\nname = \"slow indexer\"\nurl = \"" +
        slow.base() +
        "/api\"\n\n"
        "[[torznab]]\nname = \"broken\"\nurl = \"" +
        dead_base() + "\"\n");
    search("alpha");

    // The built-in site's 45 rows are listed while the slow indexer is still answering.
    ASSERT_TRUE(pump_until([&] { return list().row_count() == 45; }));
    EXPECT_EQ(status().find("已搜索完毕"), std::string::npos);
    EXPECT_EQ(list().cell(0, source_column).str(), builtin_source_name);
    EXPECT_EQ(list().cell(44, 1).str(), "alpha release 45");
    std::vector<std::string> with_source = six_columns;
    with_source.emplace_back("来源");
    EXPECT_EQ(column_titles(), with_source);

    ASSERT_TRUE(wait_for_final_status());
    EXPECT_EQ(status(), "亲，已搜索完毕！  共找到  90  个内容。  未能搜索：broken");
    EXPECT_EQ(controls(window()).status_label.colour(), 255);
    EXPECT_EQ(controls(window()).status_label.get_tooltip_text(), "broken：unreachable");
    ASSERT_EQ(list().row_count(), 90);
    // The indexer's rows follow, numbered on, with the six columns in their places and the two extra ones.
    EXPECT_EQ(list().cell(45, 0).str(), "46");
    EXPECT_EQ(list().cell(45, 2).str(), "2020-01-02");
    EXPECT_EQ(list().cell(45, 3).str(), "1.00 MB");
    EXPECT_EQ(list().cell(45, 4).str(), "3");
    EXPECT_TRUE(list().cell(45, 5).str().starts_with("magnet:?xt=urn:btih:"));
    EXPECT_EQ(list().cell(45, source_column).str(), "slow indexer");
    EXPECT_FALSE(list().cell(45, seeders_column).empty());
    EXPECT_TRUE(list().cell(0, seeders_column).empty());
    with_source.emplace_back("做种");
    EXPECT_EQ(column_titles(), with_source);
    EXPECT_EQ(search_done_flag, 1);

    // Without the file the next search is the built-in site's alone, in the six columns as they were.
    std::filesystem::remove(sources_file_);
    search("alpha");
    ASSERT_TRUE(pump_until([&] { return status() == "亲，已搜索完毕！  共找到  45  个内容。"; }, 20s));
    EXPECT_EQ(column_titles(), six_columns);
    EXPECT_EQ(list().view().get_column(5)->get_fixed_width(), 313);
    EXPECT_FALSE(controls(window()).status_label.get_has_tooltip());
    EXPECT_TRUE(visible_message_boxes().empty());
}

TEST_F(SourcesSearchTest, AFileThatCannotBeReadIsToldOnceAndTheBuiltInSiteStillSearched) {
    const struct {
        const char* what;
        std::string content;
        std::string told;  // how the box's text starts
        bool every_search;
        int rows;
    } cases[] = {
        {"does not parse", "[builtin]\nenabled = true\n[[torznab]\nname = \"x\"\n", "sources.toml line 3: ", false, 45},
        {"a source without its url", "[builtin]\nenabled = true\n\n[[torznab]]\nname = \"no url\"\n",
         "sources.toml line 4: a [[torznab]] source needs a url", false, 45},
        {"no source enabled", "[builtin]\nenabled = false\n", no_enabled_source_text, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_sources(c.content);
        for (int round = 0; round < 2; ++round) {
            search("alpha");
            ASSERT_TRUE(wait_for_final_status());
            EXPECT_EQ(status(), final_status_text(c.rows).str());
            EXPECT_EQ(list().row_count(), c.rows == 0 ? 45 : c.rows);  // nothing searched: the rows stay
            EXPECT_EQ(column_titles(), six_columns);
            const auto boxes = visible_message_boxes();
            if (round == 0 || c.every_search) {
                ASSERT_EQ(boxes.size(), 1U);
                EXPECT_TRUE(message_text(*boxes[0]).starts_with(c.told)) << message_text(*boxes[0]);
                EXPECT_NE(message_text(*boxes[0]).find(sources_file_), std::string::npos);
                EXPECT_EQ(boxes[0]->get_title(), sources_caption);
                EXPECT_FALSE(boxes[0]->get_modal());
                boxes[0]->response(Gtk::RESPONSE_OK);
                pump_for(200ms);
            } else {
                EXPECT_TRUE(boxes.empty());  // the same problem is not told at every search
            }
        }
    }
}

}  // namespace
}  // namespace lunvek::testing
