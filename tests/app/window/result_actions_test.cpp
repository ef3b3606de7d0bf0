// Double-click and right-click on the result list, with real pointer input, the real clipboard and the
// desktop's handler registered by the test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/window/result_actions.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

const std::string link_a = "magnet:?xt=urn:btih:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string link_b = "magnet:?xt=urn:btih:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

class ResultActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
        window_ = std::make_unique<WindowUnderTest>(settings_for(dead_base()));
        forget_opened_addresses();
    }
    void TearDown() override {
        for (auto* box : visible_message_boxes()) {
            box->response(Gtk::RESPONSE_OK);
        }
        window_.reset();
    }
    MainWindow& window() { return **window_; }
    void add_row(const std::string& link) {
        const int n = controls(window()).result_list.row_count() + 1;
        controls(window()).result_list.append({Utf8::from_utf8(std::to_string(n)),
                                               Utf8::from_utf8("row " + std::to_string(n)), "", "", "",
                                               Utf8::from_utf8(link)});
        pump_for(50ms);
    }
    void press_on_row(int row, int button, int repeat = 1) {
        int x = 0, y = 0;
        row_point(window(), row, x, y);
        click_at(controls(window()).result_list.view(), x, y, button, repeat);
    }
    std::string clipboard(const char* selection = "clipboard") {
        return run_pumping({"xclip", "-o", "-selection", selection});
    }

    std::unique_ptr<WindowUnderTest> window_;
};

TEST_F(ResultActionsTest, DoubleClickHandsTheRowsMagnetLinkToTheDesktop) {
    add_row(link_a);
    add_row(link_b);
    press_on_row(1, 1, 2);
    ASSERT_TRUE(pump_until([] { return !opened_addresses().empty(); }));
    pump_for(300ms);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{link_b});
    EXPECT_EQ(controls(window()).html_viewer.address(), link_b);
}

TEST_F(ResultActionsTest, OnlyMagnetLinksEverLeaveTheProgram) {
    // A hostile result page can put any address into the list; the recorder also handles http here.
    const std::string hostile[] = {"file:///etc/passwd", "http://127.0.0.1:1/x", "javascript:alert(1)",
                                   "/usr/bin/xterm", "magnet-evil:x"};
    for (const auto& link : hostile) {
        add_row(link);
    }
    add_row("MAGNET:?xt=urn:btih:CCCC");
    for (int row = 0; row < controls(window()).result_list.row_count(); ++row) {
        press_on_row(row, 1, 2);
        EXPECT_EQ(controls(window()).html_viewer.address(), controls(window()).result_list.cell(row, 5).str());
    }
    ASSERT_TRUE(pump_until([] { return !opened_addresses().empty(); }));
    pump_for(500ms);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{"MAGNET:?xt=urn:btih:CCCC"});
}

TEST_F(ResultActionsTest, RightClickCopiesTheLinkOfTheRowUnderThePointerAndSelectsIt) {
    for (int n = 1; n <= 12; ++n) {
        add_row("magnet:?xt=urn:btih:" + hash_of(n));
    }
    ResultList& list = controls(window()).result_list;
    press_on_row(2, 1);  // another row is selected before each right-click
    for (const int row : {4, 6, 9, 0, 11}) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        press_on_row(row, 3);
        EXPECT_EQ(clipboard(), list.cell(row, magnet_column).str());
        EXPECT_EQ(clipboard("primary"), list.cell(row, magnet_column).str());
        EXPECT_EQ(list.selected_row(), row);
    }
    EXPECT_TRUE(opened_addresses().empty());
}

// The selected row stands out from the others while the list has the focus, and only then.
TEST_F(ResultActionsTest, TheSelectedRowShowsWhileTheListHasTheFocus) {
    add_row(link_a);
    add_row(link_b);
    add_row(link_a);
    Gtk::TreeView& view = controls(window()).result_list.view();
    // A point of the number column right of its short text: only the row's background shows there.
    auto background = [&](int row) {
        Gdk::Rectangle cell;
        view.get_cell_area(Gtk::TreePath(std::to_string(row)), *view.get_column(0), cell);
        int x = 0, y = 0;
        view.convert_bin_window_to_widget_coords(cell.get_x() + cell.get_width() - 8,
                                                 cell.get_y() + cell.get_height() / 2, x, y);
        return screen_colour(view, x, y);
    };
    const unsigned plain = background(1);
    EXPECT_EQ(plain, 0xFFFFFFu);
    press_on_row(1, 1);
    ASSERT_TRUE(view.has_focus());
    ASSERT_EQ(controls(window()).result_list.selected_row(), 1);
    EXPECT_TRUE(pump_until([&] { return background(1) != plain; }, 2s));
    EXPECT_EQ(background(0), plain);
    EXPECT_EQ(background(2), plain);

    controls(window()).keyword_box.widget().grab_focus();
    EXPECT_TRUE(pump_until([&] { return background(1) == plain; }, 2s));
    EXPECT_EQ(controls(window()).result_list.selected_row(), 1);
    view.grab_focus();
    EXPECT_TRUE(pump_until([&] { return background(1) != plain; }, 2s));

    // A right-click is a press on the list as well: from the keyword box, the row whose link it copied shows.
    controls(window()).keyword_box.widget().grab_focus();
    press_on_row(2, 3);
    EXPECT_TRUE(view.has_focus());
    EXPECT_TRUE(pump_until([&] { return background(2) != plain; }, 2s));
    EXPECT_EQ(background(1), plain);
}

TEST_F(ResultActionsTest, EmptyListOrNoSelection) {
    put_on_clipboard("kept");
    pump_for(50ms);
    // Empty list: neither handler does anything.
    click_at(controls(window()).result_list.view(), 100, 100, 3);
    click_at(controls(window()).result_list.view(), 100, 100, 1, 2);
    EXPECT_EQ(clipboard(), "kept");
    EXPECT_TRUE(opened_addresses().empty());
    // Rows but a click below them: no row stays selected, the double-click hands on nothing and the
    // right-click leaves the clipboard alone.
    add_row(link_a);
    press_on_row(0, 1);
    ASSERT_EQ(controls(window()).result_list.selected_row(), 0);
    click_at(controls(window()).result_list.view(), 100, 300, 1, 2);
    EXPECT_EQ(controls(window()).result_list.selected_row(), -1);
    EXPECT_EQ(controls(window()).html_viewer.address(), "");
    press_on_row(0, 1);
    click_at(controls(window()).result_list.view(), 100, 300, 3);
    EXPECT_EQ(clipboard(), "kept");
    EXPECT_EQ(controls(window()).result_list.selected_row(), -1);
    pump_for(200ms);
    EXPECT_TRUE(opened_addresses().empty());
}

TEST_F(ResultActionsTest, WithoutAMagnetHandlerTheLinkGoesToTheClipboardAndTheUserIsTold) {
    handle_magnet_without_handler(window(), link_a);
    auto boxes = visible_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(message_text(*boxes[0]), no_magnet_handler_text);
    EXPECT_EQ(boxes[0]->get_title(), "信息：");
    EXPECT_EQ(message_icon(*boxes[0]), "dialog-question");
    EXPECT_EQ(clipboard(), link_a);
    boxes[0]->response(Gtk::RESPONSE_OK);
}

// Rows of an indexer that gives download links only: the demo site serves a torrent for one and redirects to
// the magnet for the other, behind a key.
class DownloadLinkClickTest : public ResultActionsTest {
  protected:
    void SetUp() override {
        ResultActionsTest::SetUp();
        const std::filesystem::path folder = test_folder() + "/link-torrents";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "a.torrent", std::ios::binary) << torrent;
        log_ = test_folder() + "/link-site.log";
        std::filesystem::remove(log_);
        const std::string catalogue =
            write_catalogue("link-catalogue.txt", {"alpha beta.iso\t2020-01-02\t100\t1\t" + hash_of(1)});
        site_ = std::make_unique<TestSite>(std::vector<std::string>{"--catalogue", catalogue, "--torrent-dir",
                                                                    folder.string(), "--apikey", key, "--log", log_});
    }
    void TearDown() override {
        ResultActionsTest::TearDown();
        site_.reset();
    }
    std::string link_to(const std::string& hash) { return site_->base() + "/dl/" + hash + "?apikey=" + key; }
    void add_linked_row(const std::string& link) {
        ResultList& list = controls(window()).result_list;
        list.append({Utf8::from_utf8(std::to_string(list.row_count() + 1)), "linked", "", "", "", ""}, "", "",
                    Utf8::from_utf8(link));
        pump_for(50ms);
    }
    // Requests the site was asked for the download link of `hash`.
    int requests_for(const std::string& hash) {
        std::ifstream file(log_);
        int count = 0;
        for (std::string line; std::getline(file, line);) {
            count += line.starts_with("/dl/" + hash + "?") ? 1 : 0;
        }
        return count;
    }

    static constexpr char key[] = "KEY-7f3a";
    // Its info dictionary's SHA-1 was computed outside this program.
    const std::string torrent =
        "d8:announce20:http://t.example/ann4:infod6:lengthi3e4:name10:\xe7\x94\xb5\xe5\xbd\xb1 a&b12:piece "
        "lengthi16384e6:pieces20:" +
        std::string(20, '\x01') + "ee";
    const std::string torrent_hash = "0b2ec8b147b2fb592ad0e6245814e95c9a2cdefb";
    const std::string torrent_magnet =
        "magnet:?xt=urn:btih:" + torrent_hash + "&dn=%E7%94%B5%E5%BD%B1%20a%26b&tr=http%3A%2F%2Ft.example%2Fann";
    std::string log_;
    std::unique_ptr<TestSite> site_;
};

TEST_F(DownloadLinkClickTest, ATorrentOnlyRowGetsItsMagnetOnceAndActsAsAnyRow) {
    add_linked_row(link_to(torrent_hash));
    add_linked_row(link_to(hash_of(1)));
    add_linked_row(link_to(std::string(40, 'e')));  // the site knows no such torrent
    ResultList& list = controls(window()).result_list;

    // Double-click: the torrent is fetched, its magnet written into the row and handed to the desktop.
    press_on_row(0, 1, 2);
    ASSERT_TRUE(pump_until([] { return !opened_addresses().empty(); }));
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{torrent_magnet});
    EXPECT_EQ(list.cell(0, magnet_column).str(), torrent_magnet);
    pump_for(700ms);  // past the double-click time: the next two presses are a double-click, not a triple
    press_on_row(0, 1, 2);
    ASSERT_TRUE(pump_until([] { return opened_addresses().size() == 2; }));
    EXPECT_EQ(opened_addresses().back(), torrent_magnet);
    EXPECT_EQ(requests_for(torrent_hash), 1);

    // Right-click: the redirect's magnet goes to the clipboard once it is there, and nowhere else.
    press_on_row(1, 1);
    press_on_row(1, 3);
    const std::string redirect_magnet = "magnet:?xt=urn:btih:" + hash_of(1) + "&dn=alpha%20beta.iso";
    EXPECT_TRUE(pump_until([&] { return clipboard() == redirect_magnet; }));
    EXPECT_EQ(list.cell(1, magnet_column).str(), redirect_magnet);
    EXPECT_EQ(opened_addresses().size(), 2u);

    // A link that gives no magnet: the user is told why, and told again at the next click without a request.
    press_on_row(2, 1, 2);
    ASSERT_TRUE(pump_until([] { return !visible_message_boxes().empty(); }));
    const std::string told = std::string(no_link_magnet_text) + "HTTP 404";
    EXPECT_EQ(message_text(*visible_message_boxes()[0]), told);
    visible_message_boxes()[0]->response(Gtk::RESPONSE_OK);
    pump_for(700ms);
    press_on_row(2, 1, 2);
    ASSERT_TRUE(pump_until([] { return !visible_message_boxes().empty(); }));
    EXPECT_EQ(message_text(*visible_message_boxes()[0]), told);
    EXPECT_EQ(requests_for(std::string(40, 'e')), 1);
    EXPECT_EQ(list.cell(2, magnet_column).str(), "");
    EXPECT_EQ(opened_addresses().size(), 2u);
}

// An indexer may list one torrent twice. In a list sorted by its magnets, writing the found magnet moves the
// row it is written to; its twin must get it all the same.
TEST_F(DownloadLinkClickTest, EveryRowSharingTheLinkGetsTheMagnetInAListSortedByMagnets) {
    ResultList& list = controls(window()).result_list;
    for (const int header_clicks : {1, 2}) {
        SCOPED_TRACE(header_clicks == 1 ? "ascending" : "descending");
        window().start_listing(2);  // several sources: the headers sort
        const std::string twin = link_to(torrent_hash);
        for (const std::string& magnet : {"magnet:?xt=urn:btih:" + std::string(40, '1'), std::string(),
                                          "magnet:?xt=urn:btih:" + std::string(40, 'f'), std::string()}) {
            list.append(
                {Utf8::from_utf8(std::to_string(list.row_count() + 1)), "row", "", "", "", Utf8::from_utf8(magnet)},
                "indexer", "", Utf8::from_utf8(magnet.empty() ? twin : link_to(hash_of(1))));
        }
        for (int i = 0; i < header_clicks; ++i) {
            list.view().get_column(magnet_column)->clicked();
        }
        pump_for(100ms);
        int first_twin = -1;
        for (int row = list.row_count() - 1; row >= 0; --row) {
            first_twin = list.cell(row, magnet_column).empty() ? row : first_twin;
        }
        ASSERT_GE(first_twin, 0);
        press_on_row(first_twin, 1, 2);
        ASSERT_TRUE(pump_until([&] { return controls(window()).html_viewer.address() == torrent_magnet; }));
        int filled = 0;
        for (int row = 0; row < list.row_count(); ++row) {
            if (list.cell(row, download_link_column).str() == twin) {
                EXPECT_EQ(list.cell(row, magnet_column).str(), torrent_magnet) << "row " << row;
                ++filled;
            }
        }
        EXPECT_EQ(filled, 2);
        pump_for(700ms);  // past the double-click time
    }
}

}  // namespace
}  // namespace lunvek::testing
