// Searches in a real window against lunvek-site with a catalogue of known entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/dispatch/worker_threads.h"
#include "app/workers/search_worker.h"
#include "app/workers/status_animation.h"
#include "tests/app/gui_support.h"
#include "tests/app/log_checks.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

// 45 "alpha" entries (three result pages of 20, 20 and 5), 25 "beta" ones and three Chinese ones.
std::string catalogue() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        char line[160];
        std::snprintf(line, sizeof line, "alpha release %d\t2020-01-%02d\t%d\t%d\t%s", n, n % 28 + 1, n * 1048576, n,
                      hash_of(n).c_str());
        lines.push_back(line);
    }
    for (int n = 1; n <= 25; ++n) {
        lines.push_back("beta build " + std::to_string(n) + "\t2021-02-03\t4096\t1\t" + hash_of(2000 + n));
    }
    for (int n = 1; n <= 3; ++n) {
        lines.push_back("电影 合集 " + std::to_string(n) + "\t2015-01-17\t2048\t2\t" + hash_of(1000 + n));
    }
    return write_catalogue("search-catalogue.txt", lines);
}

class SearchTest : public ::testing::Test {
  protected:
    void open(std::vector<std::string> flags = {}, const std::function<AppSettings(AppSettings)>& adjust = {}) {
        ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
        flags.insert(flags.end(), {"--catalogue", catalogue()});
        site_ = std::make_unique<TestSite>(flags);
        // As the program runs for a user who configured nothing: a sources file that is not there, and site
        // definitions at hand (one of them for this very site) that no sources file names. The search must be
        // the built-in site's alone, as if definitions did not exist.
        AppSettings settings = settings_for(site_->base());
        settings.sources_file = test_folder() + "/unconfigured/lunvek/sources.toml";
        const std::filesystem::path sites = test_folder() + "/unconfigured/lunvek/sites";
        std::filesystem::create_directories(sites);
        std::ifstream shipped(std::string(LUNVEK_SITES_DIR) + "/demo.toml");
        std::string demo{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
        const std::string shipped_base = "http://127.0.0.1:18936";
        ASSERT_NE(demo.find(shipped_base), std::string::npos);
        demo.replace(demo.find(shipped_base), shipped_base.size(), site_->base());
        std::ofstream(sites / "demo.toml") << demo;
        settings.site_folders = {sites, LUNVEK_SITES_DIR};
        if (adjust) {
            settings = adjust(settings);
        }
        ASSERT_FALSE(std::filesystem::exists(settings.sources_file));
        window_ = std::make_unique<WindowUnderTest>(settings);
        // Let the start-up workers settle, so the keyword box is ours.
        pump_until([&] { return !controls(window()).hot_label.get_text().empty(); });
    }
    void TearDown() override {
        for (auto* box : visible_message_boxes()) {
            box->response(Gtk::RESPONSE_OK);
        }
        window_.reset();
        site_.reset();
    }
    MainWindow& window() { return **window_; }

    void search(const std::string& keyword) {
        controls(window()).keyword_box.set_text(Utf8::from_utf8(keyword));
        controls(window()).search_button.clicked();
    }
    bool wait_for_final_status(std::chrono::milliseconds limit = 20s) {
        return pump_until(
            [&] { return controls(window()).status_label.get_text().find("已搜索完毕") != std::string::npos; }, limit);
    }

    std::unique_ptr<TestSite> site_;
    std::unique_ptr<WindowUnderTest> window_;
};

TEST_F(SearchTest, FillsTheListAcrossPagesAndEndsWithTheCountInRed) {
    // Slow pages: on loopback a loaded machine may finish the search before the animation thread first runs.
    open({"--delay-ms", "100"});
    MainWindow& w = window();
    // The busy text shows first, in changing colours.
    search("alpha");
    ASSERT_TRUE(pump_until([&] { return controls(w).status_label.get_text() == busy_status_text; }));
    ASSERT_TRUE(wait_for_final_status());
    EXPECT_EQ(controls(w).status_label.get_text(), "亲，已搜索完毕！  共找到  45  个内容。");
    EXPECT_EQ(controls(w).status_label.colour(), 255);
    ASSERT_EQ(controls(w).result_list.row_count(), 45);
    // No sources file, definitions unused: the specified list, six columns, none sorting.
    Gtk::TreeView& view = controls(w).result_list.view();
    ASSERT_EQ(view.get_n_columns(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(view.get_column(i)->get_sort_column_id(), -1);
    }
    for (int r = 0; r < 45; ++r) {
        const int n = r + 1;
        char date[16];
        std::snprintf(date, sizeof date, "2020-01-%02d", n % 28 + 1);
        EXPECT_EQ(controls(w).result_list.cell(r, 0).str(), std::to_string(n));  // numbers run on across pages
        EXPECT_EQ(controls(w).result_list.cell(r, 1).str(),
                  "alpha release " + std::to_string(n));  // no highlight tags left
        EXPECT_EQ(controls(w).result_list.cell(r, 2).str(), date);
        EXPECT_FALSE(controls(w).result_list.cell(r, 3).empty());
        EXPECT_EQ(controls(w).result_list.cell(r, 4).str(), std::to_string(n));
        EXPECT_EQ(controls(w).result_list.cell(r, 5).str(), "magnet:?xt=urn:btih:" + hash_of(n));
    }
    EXPECT_EQ(controls(w).result_list.cell(0, 3), Utf8("1.00 MB"));
    EXPECT_EQ(search_done_flag(w), 1);
    // No busy text lands after the final one.
    pump_for(700ms);
    EXPECT_EQ(controls(w).status_label.get_text(), "亲，已搜索完毕！  共找到  45  个内容。");
    EXPECT_EQ(controls(w).status_label.colour(), 255);
}

// The targets in the site's request log, search requests only (the start-up workers ask for other pages
// meanwhile). A line's first field is the target; arrival time and serving count follow after tabs.
std::vector<std::string> logged_searches(const std::string& log) {
    std::vector<std::string> searches;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        std::string target = line.substr(0, line.find('\t'));
        if (target.starts_with("/search?")) {
            searches.push_back(std::move(target));
        }
    }
    return searches;
}

TEST_F(SearchTest, RequestsTheFirstPageThenEveryPageUpToTwentyWithTheBoxsKeyword) {
    const struct {
        const char* name;
        std::vector<std::string> flags;
        const char* keyword;
        const char* edited;  // typed into the box once the first page was asked for; "" for none
        int pages;           // the numbered requests after the first
    } cases[] = {
        {"totalPages 25 stops at 20", {"--results-per-page", "1"}, "beta", "", 20},
        {"totalPages 3", {}, "alpha", "", 3},
        {"no page count", {"--fail-page", "1"}, "alpha", "", 0},
        {"keyword edited after the first page", {"--delay-ms", "300"}, "alpha", "beta", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_.reset();
        site_.reset();
        const std::string log = test_folder() + "/requests.log";
        std::filesystem::remove(log);
        std::vector<std::string> flags = c.flags;
        flags.insert(flags.end(), {"--log", log});
        open(flags);
        search(c.keyword);
        if (*c.edited != '\0') {
            // The site holds its answer back 300 ms after logging the request: time to edit the box.
            ASSERT_TRUE(pump_until([&] { return !logged_searches(log).empty(); }));
            controls(window()).keyword_box.set_text(Utf8::from_utf8(c.edited));
        }
        ASSERT_TRUE(wait_for_final_status());
        std::vector<std::string> expected = {"/search?keyword=" + percent_encoded(c.keyword)};
        const std::string later = percent_encoded(*c.edited != '\0' ? c.edited : c.keyword);
        for (int p = 1; p <= c.pages; ++p) {
            expected.push_back("/search?keyword=" + later + "&p=" + std::to_string(p));
        }
        // The first page first; the numbered ones are in flight several at once, so they may arrive in any order.
        std::vector<std::string> logged = logged_searches(log);
        if (!logged.empty()) {
            std::sort(logged.begin() + 1, logged.end());
        }
        std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(logged, expected);
    }
}

TEST_F(SearchTest, ChineseKeywordAndAFailingPageInTheMiddle) {
    open({"--results-per-page", "1", "--fail-page", "2"});
    MainWindow& w = window();
    const LogRecord trace(LogRecord::Level::debug);
    search("电影");
    ASSERT_TRUE(wait_for_final_status());
    // Only the developer trace tells why a row is missing: the status, and the page that held nothing.
    const std::string page_2 = site_->base() + "/search?keyword=%E7%94%B5%E5%BD%B1&p=2";
    EXPECT_EQ(trace.count("request to " + page_2 + " answered with status 500"), 1);
    EXPECT_EQ(trace.count("search for \"电影\": result page 2 of 3 yields no results (" + page_2 + ", 0 bytes: )"), 1);
    EXPECT_EQ(trace.count("search for"), 1);
    // Page 2 fails: its row is missing and the numbers still run on.
    ASSERT_EQ(controls(w).result_list.row_count(), 2);
    EXPECT_EQ(controls(w).result_list.cell(0, 0), Utf8("1"));
    EXPECT_EQ(controls(w).result_list.cell(0, 1), Utf8("电影 合集 1"));
    EXPECT_EQ(controls(w).result_list.cell(1, 0), Utf8("2"));
    EXPECT_EQ(controls(w).result_list.cell(1, 1), Utf8("电影 合集 3"));
    EXPECT_EQ(controls(w).result_list.cell(1, 5).str(), "magnet:?xt=urn:btih:" + hash_of(1003));
    EXPECT_EQ(controls(w).status_label.get_text(), final_status_text(2).str());
}

TEST_F(SearchTest, EmptyKeywordIsRefusedWithAModalBox) {
    open();
    MainWindow& w = window();
    // The version check may still be finishing: counted once it has, a worker the button started shows.
    ASSERT_TRUE(pump_until([] { return running_workers() == 0; }));
    search("");
    auto boxes = visible_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(message_text(*boxes[0]), "请输入你想要查找的资源名字！");
    EXPECT_EQ(boxes[0]->get_title(), "亲爱的朋友！：");
    EXPECT_EQ(message_icon(*boxes[0]), "dialog-question");
    EXPECT_TRUE(boxes[0]->get_modal());
    EXPECT_EQ(boxes[0]->get_transient_for(), nullptr);  // no owner window
    EXPECT_EQ(running_workers(), 0);                    // no search started
    boxes[0]->response(Gtk::RESPONSE_OK);
    pump_for(300ms);
    EXPECT_TRUE(visible_message_boxes().empty());
    EXPECT_EQ(controls(w).status_label.get_text(), "");
    // A keyword of spaces is a keyword.
    search("  ");
    EXPECT_TRUE(visible_message_boxes().empty());
    EXPECT_TRUE(pump_until([&] { return !controls(w).status_label.get_text().empty(); }));
}

TEST_F(SearchTest, ALaterSearchStopsTheEarlierOneWhoseStatusAndRowsNeverReachTheWindow) {
    // Slow pages, and a final status that waits long enough for the second search to start in between.
    open({"--delay-ms", "500"}, [](AppSettings settings) {
        settings.final_status_delay_ms = 1500;
        return settings;
    });
    MainWindow& w = window();
    search("alpha");
    // The first search's rows are all in and its final status is due: it must never land now.
    ASSERT_TRUE(pump_until([&] { return search_done_flag(w) == 1; }, 20s));
    const SearchRun* first = MainWindowProbe::search(w);
    search("beta");
    ASSERT_NE(MainWindowProbe::search(w), first);
    EXPECT_EQ(search_done_flag(w), 0);
    std::set<int> colours;
    bool first_status_seen = false;
    for (const auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) {
        pump_for(20ms);
        const std::string status = controls(w).status_label.get_text();
        first_status_seen = first_status_seen || status == final_status_text(45).str();
        if (status == busy_status_text) {
            colours.insert(controls(w).status_label.colour());
        }
    }
    EXPECT_FALSE(first_status_seen);
    EXPECT_GE(colours.size(), 3U);  // the second search's animation ran on
    ASSERT_TRUE(wait_for_final_status());
    EXPECT_EQ(controls(w).status_label.get_text(), final_status_text(25).str());
    ASSERT_EQ(controls(w).result_list.row_count(), 25);
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(controls(w).result_list.cell(r, 1).str(), "beta build " + std::to_string(r + 1));
    }
    pump_for(2s);  // nothing of the first search arrives late
    EXPECT_EQ(controls(w).status_label.get_text(), final_status_text(25).str());
    EXPECT_EQ(controls(w).result_list.row_count(), 25);
}

TEST_F(SearchTest, NoResultsShowsTheEchoKeepsTheRowsAndTheWindowUsable) {
    open();
    MainWindow& w = window();
    search("release 45");
    ASSERT_TRUE(wait_for_final_status());
    ASSERT_EQ(controls(w).result_list.row_count(), 1);

    search("zzz");
    ASSERT_TRUE(pump_until([] { return !visible_message_boxes().empty(); }));
    auto boxes = visible_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(message_text(*boxes[0]), "很抱歉, 没有找到有关  zzz  的结果。");
    EXPECT_EQ(boxes[0]->get_title(), "亲爱的朋友！：");
    EXPECT_EQ(message_icon(*boxes[0]), "dialog-question");
    EXPECT_FALSE(boxes[0]->get_modal());  // only the worker waits for it
    // The main window keeps working meanwhile, and the animation keeps going.
    controls(w).keyword_box.set_text("typed while the box is open");
    EXPECT_EQ(controls(w).keyword_box.text().str(), "typed while the box is open");
    EXPECT_TRUE(pump_until([&] { return controls(w).status_label.get_text() == busy_status_text; }));
    const int colour = controls(w).status_label.colour();
    EXPECT_TRUE(pump_until([&] { return controls(w).status_label.colour() != colour; }, 2s));
    EXPECT_EQ(controls(w).result_list.row_count(), 1);
    EXPECT_EQ(search_done_flag(w), 0);
    boxes[0]->response(Gtk::RESPONSE_OK);
    pump_for(300ms);
    EXPECT_TRUE(visible_message_boxes().empty());
    EXPECT_EQ(controls(w).result_list.cell(0, 1), Utf8("alpha release 45"));
}

TEST_F(SearchTest, ASiteThatFailsEveryRequestEmptiesTheListAndIsNamedInTheStatus) {
    ASSERT_TRUE(toolkit_ready());
    window_ = std::make_unique<WindowUnderTest>(settings_for(dead_base()));
    MainWindow& w = window();
    EXPECT_TRUE(pump_until([&] { return controls(w).hot_label.get_text() == "今天没有找到热门搜索哦！"; }));
    EXPECT_EQ(controls(w).keyword_box.text().str(), "");
    controls(w).result_list.append({"1", "left from before", "", "", "", "magnet:?xt=urn:btih:00"});
    const LogRecord trace(LogRecord::Level::debug);
    search("alpha");
    ASSERT_TRUE(wait_for_final_status());
    const std::string first_page = w.context()->settings.search_base + "/search?keyword=%61%6C%70%68%61";
    // A page that found no connection is asked once more before it counts as failed.
    EXPECT_EQ(trace.count("request to " + first_page + " failed: "), 2);
    EXPECT_EQ(trace.count("result page asked once more: no answer (" + first_page + ")"), 1);
    EXPECT_EQ(trace.count("search for \"alpha\": the first page holds neither the no-results echo nor a page "
                          "count (" +
                          first_page + ", 0 bytes: )"),
              1);
    // Not the words of a search that found nothing: the site is named as one that could not be searched.
    EXPECT_EQ(controls(w).status_label.get_text().raw(), "亲，已搜索完毕！  共找到  0  个内容。  未能搜索：内置站点");
    EXPECT_EQ(controls(w).status_label.get_tooltip_text().raw(), "内置站点：unreachable");
    EXPECT_EQ(controls(w).status_label.colour(), 255);
    EXPECT_EQ(controls(w).result_list.row_count(), 0);
    EXPECT_TRUE(visible_message_boxes().empty());
}

// A first page that came back empty is no answer; one that came with text the search cannot read is the
// site's answer, and ends as a search that found nothing always did.
TEST_F(SearchTest, OnlyAFirstPageWithoutAnswerNamesTheSiteInTheFinalStatus) {
    const struct {
        const char* name;
        std::vector<std::string> flags;
        const char* status;
        const char* details;  // the status tooltip; "" for none
    } cases[] = {
        {"status 500 without a body",
         {"--fail-page", "1"},
         "亲，已搜索完毕！  共找到  0  个内容。  未能搜索：内置站点",
         "内置站点：unreachable"},
        {"a page without a page count", {"--layout", "alt"}, "亲，已搜索完毕！  共找到  0  个内容。", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_.reset();
        site_.reset();
        open(c.flags);
        search("alpha");
        ASSERT_TRUE(wait_for_final_status());
        EXPECT_EQ(controls(window()).status_label.get_text().raw(), c.status);
        EXPECT_EQ(controls(window()).status_label.get_has_tooltip(), *c.details != '\0');
        if (*c.details != '\0') {
            EXPECT_EQ(controls(window()).status_label.get_tooltip_text().raw(), c.details);
        }
        EXPECT_EQ(controls(window()).result_list.row_count(), 0);
    }
}

TEST_F(SearchTest, ClosingTheWindowMidSearchEndsTheWorkersQuietly) {
    const std::string log = test_folder() + "/requests.log";
    std::filesystem::remove(log);
    open({"--delay-ms", "150", "--results-per-page", "2", "--log", log});  // 23 pages, 20 read, 4 at a time
    MainWindow& w = window();
    search("alpha");
    ASSERT_TRUE(pump_until([&] { return controls(w).result_list.row_count() > 0; }));
    ASSERT_GT(running_workers(), 0);
    w.close();
    // Closing is an event of its own: rows posted before it is handled still land.
    ASSERT_TRUE(pump_until([&] { return !w.get_visible(); }));
    const int rows_at_close = controls(w).result_list.row_count();
    // The pages in flight are given up at once, not waited for, and not a row more is added.
    EXPECT_TRUE(pump_until([] { return running_workers() == 0; }, 2s));
    EXPECT_EQ(controls(w).result_list.row_count(), rows_at_close);
    EXPECT_LT(rows_at_close, 40);
    // Whatever was on the wire at the close has arrived by now; nothing is asked after it.
    pump_for(100ms);
    const std::size_t asked = logged_searches(log).size();
    pump_for(600ms);
    EXPECT_EQ(logged_searches(log).size(), asked);
}

}  // namespace
}  // namespace lunvek::testing
