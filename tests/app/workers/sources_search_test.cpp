// Searches of several sources in a real window: the built-in lunvek-site beside Torznab indexers (other
// lunvek-sites' API, one of them slow), what a sources file the program cannot read does to a search, and the
// headers that sort such a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "app/workers/search_worker.h"
#include "search/builtin_source.h"
#include "search/search_runner.h"
#include "search/torznab_source.h"
#include "tests/app/gui_support.h"
#include "tests/net/scripted_server.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

// Six "mixed" entries whose sizes in the list's units order otherwise as texts than as bytes ("900.00 MB",
// "1.20 GB"), and whose dates order otherwise than their sizes.
struct MixedEntry {
    const char* date;
    std::uint64_t bytes;
};
const MixedEntry mixed_entries[] = {
    {"2019-05-01", 943718400}, {"2021-12-31", 1288490189}, {"2018-01-15", 512},
    {"2020-07-04", 3072},      {"2019-05-02", 5637144576}, {"2010-02-28", 734003200},
};

// 45 "alpha" entries, three result pages of the built-in site and one Torznab page, and the six "mixed" ones.
std::string catalogue() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 45; ++n) {
        lines.push_back("alpha release " + std::to_string(n) + "\t2020-01-02\t1048576\t3\t" + hash_of(n));
    }
    int n = 100;
    for (const MixedEntry& entry : mixed_entries) {
        ++n;
        lines.push_back("mixed lot " + std::to_string(n) + "\t" + entry.date + "\t" + std::to_string(entry.bytes) +
                        "\t" + std::to_string(n % 7 + 1) + "\t" + hash_of(n));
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
        settings.site_folders = {sites_folder_};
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
    std::vector<std::string> column_texts(int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < list().row_count(); ++row) {
            texts.push_back(list().cell(row, column).str());
        }
        return texts;
    }
    std::vector<std::string> numbers_in_order() {
        std::vector<std::string> numbers;
        for (int n = 1; n <= list().row_count(); ++n) {
            numbers.push_back(std::to_string(n));
        }
        return numbers;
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
    const std::filesystem::path sites_folder_ = test_folder() + "/window-sites";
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
    EXPECT_EQ(search_done_flag(window()), 1);

    // Without the file the next search is the built-in site's alone, in the six columns as they were.
    std::filesystem::remove(sources_file_);
    search("alpha");
    ASSERT_TRUE(pump_until([&] { return status() == "亲，已搜索完毕！  共找到  45  个内容。"; }, 20s));
    EXPECT_EQ(column_titles(), six_columns);
    EXPECT_EQ(list().view().get_column(5)->get_fixed_width(), 313);
    EXPECT_FALSE(controls(window()).status_label.get_has_tooltip());
    EXPECT_TRUE(visible_message_boxes().empty());
}

TEST_F(SourcesSearchTest, ATricklingIndexerEndsByItsDeadlineAndIsNamedAmongTheSourcesNotSearched) {
    // Two bytes a second: never stalled, never done within the test.
    ScriptedServer trickling([](Exchange& ex) {
        ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<rss><channel>");
        for (int n = 0; n < 80 && ex.pause(500ms) && ex.send("  "); ++n) {
        }
        ex.close();
    });
    struct ShortDeadline {
        ShortDeadline() { set_torznab_default_timeout(2s); }
        ~ShortDeadline() { set_torznab_default_timeout(30s); }
    } short_deadline;
    write_sources("[builtin]\nenabled = true\n\n[[torznab]]\nname = \"trickling\"\nurl = \"" + trickling.url("/api") +
                  "\"\n");
    const auto started = std::chrono::steady_clock::now();
    search("alpha");
    ASSERT_TRUE(wait_for_final_status());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s + 5s);
    EXPECT_EQ(status(), "亲，已搜索完毕！  共找到  45  个内容。  未能搜索：trickling");
    EXPECT_EQ(controls(window()).status_label.get_tooltip_text(), "trickling：timed out");
    ASSERT_EQ(list().row_count(), 45);
    EXPECT_EQ(list().cell(44, 1).str(), "alpha release 45");
    EXPECT_EQ(trickling.requests().size(), 1u);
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

// Each text twice, in the order given: the built-in site and its Torznab endpoint list every entry once each.
std::vector<std::string> twice(const std::vector<std::string>& texts) {
    std::vector<std::string> doubled;
    for (const std::string& text : texts) {
        doubled.insert(doubled.end(), 2, text);
    }
    return doubled;
}

TEST_F(SourcesSearchTest, WithSeveralSourcesAHeaderSortsBothSourcesRowsAndANewSearchStartsUnsorted) {
    write_sources("[builtin]\nenabled = true\n\n[[torznab]]\nname = \"indexer\"\nurl = \"" + site_->base() +
                  "/api\"\n");
    search("mixed");
    ASSERT_TRUE(wait_for_final_status());
    ASSERT_EQ(list().row_count(), 12);
    ASSERT_EQ(list().view().get_n_columns(), 8U);
    Gtk::TreeViewColumn& size_header = *list().view().get_column(3);
    Gtk::TreeViewColumn& date_header = *list().view().get_column(2);

    // Sizes by bytes, whatever their unit, and a second click reverses.
    const std::vector<std::string> sizes = twice({"512 B", "3.00 KB", "700.00 MB", "900.00 MB", "1.20 GB", "5.25 GB"});
    size_header.clicked();
    EXPECT_EQ(column_texts(3), sizes);
    EXPECT_TRUE(size_header.get_sort_indicator());
    EXPECT_EQ(size_header.get_sort_order(), Gtk::SORT_ASCENDING);
    // The pairs of equal sizes are one row from each source: the sort moved whole rows.
    for (int row = 0; row < 12; row += 2) {
        std::vector<std::string> pair = {list().cell(row, source_column).str(),
                                         list().cell(row + 1, source_column).str()};
        std::sort(pair.begin(), pair.end());
        EXPECT_EQ(pair, (std::vector<std::string>{"indexer", builtin_source_name})) << row;
        EXPECT_EQ(list().cell(row, 1).str(), list().cell(row + 1, 1).str()) << row;
    }
    size_header.clicked();
    EXPECT_EQ(column_texts(3), std::vector<std::string>(sizes.rbegin(), sizes.rend()));
    EXPECT_EQ(size_header.get_sort_order(), Gtk::SORT_DESCENDING);

    const std::vector<std::string> dates =
        twice({"2010-02-28", "2018-01-15", "2019-05-01", "2019-05-02", "2020-07-04", "2021-12-31"});
    date_header.clicked();
    EXPECT_EQ(column_texts(2), dates);
    EXPECT_TRUE(date_header.get_sort_indicator());
    EXPECT_FALSE(size_header.get_sort_indicator());
    date_header.clicked();
    EXPECT_EQ(column_texts(2), std::vector<std::string>(dates.rbegin(), dates.rend()));

    // The next search lists its rows as they come, with no header showing a sort.
    search("mixed");
    ASSERT_TRUE(wait_for_final_status());
    ASSERT_EQ(list().row_count(), 12);
    EXPECT_EQ(column_texts(0), numbers_in_order());
    for (Gtk::TreeViewColumn* column : list().view().get_columns()) {
        EXPECT_FALSE(column->get_sort_indicator()) << column->get_title();
        EXPECT_TRUE(column->get_clickable()) << column->get_title();
    }

    // One source: the headers stay buttons that sort nothing.
    std::filesystem::remove(sources_file_);
    search("mixed");
    ASSERT_TRUE(wait_for_final_status());
    ASSERT_EQ(list().row_count(), 6);
    ASSERT_EQ(column_titles(), six_columns);
    for (int i = 0; i < result_columns; ++i) {
        EXPECT_EQ(list().view().get_column(i)->get_sort_column_id(), -1);
        EXPECT_TRUE(list().view().get_column(i)->get_clickable());
    }
    size_header.clicked();
    date_header.clicked();
    EXPECT_EQ(column_texts(0), numbers_in_order());
    EXPECT_FALSE(size_header.get_sort_indicator());
}

// A shipped definition, copied where the window looks for the user's, pointed at `base`.
void install_definition(const std::filesystem::path& folder, const std::string& stem, const std::string& base) {
    std::ifstream in(std::string(LUNVEK_SITES_DIR) + "/" + stem + ".toml");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string shipped_base = "\"http://127.0.0.1:18936\"";
    ASSERT_NE(text.find(shipped_base), std::string::npos) << stem;
    text.replace(text.find(shipped_base), shipped_base.size(), "\"" + base + "\"");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (stem + ".toml")) << text;
}

TEST_F(SourcesSearchTest, SitesReadThroughDefinitionsListEveryScriptAsTheSiteWroteIt) {
    const std::string unicode = LUNVEK_SITE_UNICODE_CATALOGUE_FILE;
    TestSite alt({"--catalogue", unicode, "--layout", "alt"});
    TestSite gbk({"--catalogue", unicode, "--layout", "alt-gbk"});
    install_definition(sites_folder_, "alt", alt.base());
    install_definition(sites_folder_, "alt-gbk", gbk.base());
    write_sources("[builtin]\nenabled = false\n[[site]]\ndefinition = \"alt\"\n[[site]]\ndefinition = \"alt-gbk\"\n");

    // Every name of the catalogue holding the word, as the catalogue writes it.
    const auto catalogue_names = [&](const std::string& word) {
        std::multiset<std::string> names;
        std::ifstream in(unicode);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("#") && line.find(word) != std::string::npos) {
                names.insert(line.substr(0, line.find('\t')));
            }
        }
        return names;
    };
    for (const auto& [keyword, word] : {std::pair{"librivox", "LibriVox"}, std::pair{"bunny", "Bunny"}}) {
        SCOPED_TRACE(keyword);
        search(keyword);
        ASSERT_TRUE(wait_for_final_status());
        const std::multiset<std::string> expected = catalogue_names(word);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(status(), "亲，已搜索完毕！  共找到  " + std::to_string(2 * expected.size()) + "  个内容。");
        std::map<std::string, std::multiset<std::string>> names_by_source;
        for (int row = 0; row < list().row_count(); ++row) {
            names_by_source[list().cell(row, source_column).str()].insert(list().cell(row, 1).str());
            // The site's own forms are read into the list's: a day-first date with its time, a decimal comma.
            EXPECT_TRUE(list().cell(row, 2).str().starts_with("20")) << list().cell(row, 2).str();
            EXPECT_EQ(list().cell(row, 3).str().find(','), std::string::npos) << list().cell(row, 3).str();
            EXPECT_TRUE(list().cell(row, 5).str().starts_with("magnet:?xt=urn:btih:")) << list().cell(row, 5).str();
            EXPECT_EQ(list().cell(row, 5).str().find("&amp;"), std::string::npos) << list().cell(row, 5).str();
            EXPECT_FALSE(list().cell(row, seeders_column).empty());
        }
        EXPECT_EQ(names_by_source, (std::map<std::string, std::multiset<std::string>>{{"Lunvek alt", expected},
                                                                                      {"Lunvek alt (GBK)", expected}}));
    }

    // A keyword in a script code page 936 lacks reaches a UTF-8 site as typed; GBK cannot carry it.
    search("ขุนช้างขุนแผน");
    ASSERT_TRUE(wait_for_final_status());
    ASSERT_EQ(list().row_count(), 1);
    EXPECT_EQ(list().cell(0, 1).str(), "ขุนช้างขุนแผน วรรณคดีไทย");
    EXPECT_EQ(list().cell(0, source_column).str(), "Lunvek alt");
}

}  // namespace
}  // namespace lunvek::testing
