// The main window as built: layout, texts, the keyword box's first click, Esc and the hyperlinks.
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/offscreenwindow.h>

#include <functional>
#include <string>
#include <thread>

#include "app/dispatch/window_thread.h"
#include "app/dispatch/worker_threads.h"
#include "app/display/colour.h"
#include "app/window/main_window_handlers.h"
#include "app/workers/hot_search_worker.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
        site_ = std::make_unique<TestSite>();
        window_ = std::make_unique<WindowUnderTest>(settings_for(site_->base()));
        forget_opened_addresses();
    }
    void TearDown() override {
        window_.reset();
        site_.reset();
    }

    MainWindow& window() { return **window_; }

    std::unique_ptr<TestSite> site_;
    std::unique_ptr<WindowUnderTest> window_;
};

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
    MainWindow& w = window();
    struct Expected {
        const char* what;
        Gtk::Widget& widget;
        int left, top, width, height;
        std::string text;  // "" where the control shows none at start
    };
    const std::string home = site_->base() + "/maker/";
    const Expected expected[] = {
        {"keyword box", controls(w).keyword_box.widget(), 123, 35, 560, 28, ""},
        {"search button", controls(w).search_button, 689, 34, 95, 30, "搜索一下"},
        {"hot-search title", controls(w).hot_title_label, 129, 72, 80, 24, "今日热门搜索："},
        {"hot-search label", controls(w).hot_label, 224, 72, 456, 24, ""},
        {"status label", controls(w).status_label, 179, 102, 549, 24, ""},
        {"result list", controls(w).result_list, 21, 130, 867, 414, ""},
        {"usage label", controls(w).usage_label, 21, 545, 864, 24,
         "1.请在上方搜素框中输入你想要搜素的内容，在搜素结果上“双击”即可自动启动迅雷下载，“右击”则可以将下载地址"
         "复制到剪贴板上"},
        {"shop link", controls(w).shop_link, 16, 576, 411, 24,
         "2.欢迎访问【Pelmora网】，每日九块九包邮，天天特价！点击此处进入→→"},
        {"home link", controls(w).home_link, 430, 574, 192, 24, home},
        {"update link", controls(w).update_link, 6, 605, 256, 24, "3.如果搜索不到结果，请点击这里更新版本"},
        {"subscription link", controls(w).subscription_link, 272, 605, 360, 24,
         "如果想要获得更多影视资源，请点击这里订阅我的影视栏目"},
        {"version label", controls(w).version_label, 656, 605, 224, 24, "当前版本为 V2.0 更新日期：20150117"},
    };
    for (const auto& c : expected) {
        int x = -1, y = -1;
        ASSERT_TRUE(c.widget.translate_coordinates(controls(w).layout, 0, 0, x, y)) << c.what;
        EXPECT_EQ(x, c.left) << c.what;
        EXPECT_EQ(y, c.top) << c.what;
        EXPECT_EQ(c.widget.get_allocated_height(), c.height) << c.what;
        // A caption longer than its box (the home address, the hot-search title) widens it to the right
        // instead of being cut; nothing stands there.
        if (dynamic_cast<Gtk::Label*>(&c.widget) || dynamic_cast<Hyperlink*>(&c.widget)) {
            EXPECT_GE(c.widget.get_allocated_width(), c.width) << c.what;
            EXPECT_LE(c.widget.get_allocated_width(), c.width + 60) << c.what;
        } else {
            EXPECT_EQ(c.widget.get_allocated_width(), c.width) << c.what;
        }
        std::string shown;
        if (auto* label = dynamic_cast<Gtk::Label*>(&c.widget)) {
            shown = label->get_text();
        } else if (auto* link = dynamic_cast<Hyperlink*>(&c.widget)) {
            shown = link->label().get_text();
        } else if (auto* button = dynamic_cast<Gtk::Button*>(&c.widget)) {
            shown = button->get_label();
        } else if (&c.widget == &controls(w).keyword_box.widget()) {
            continue;  // the hot-search worker may already have written it
        } else {
            continue;
        }
        if (&c.widget != &controls(w).hot_label) {
            EXPECT_EQ(shown, c.text) << c.what;
        }
    }
    // The frame: a 920 x 664 window, title bar included.
    EXPECT_EQ(controls(w).title_bar.get_allocated_width(), window_width);
    EXPECT_EQ(controls(w).title_bar.get_allocated_height() + controls(w).layout.get_allocated_height(), window_height);
    EXPECT_EQ(w.get_title(), "Lunvek V2.0");
    EXPECT_EQ(controls(w).title_bar.get_decoration_layout(), ":minimize,close");  // no maximise button
    EXPECT_TRUE(w.get_resizable());
    // Hidden controls stay hidden, and the hidden browser has not started a browser engine.
    EXPECT_FALSE(controls(w).spare_edit_box.get_visible());
    EXPECT_EQ(controls(w).html_viewer.address(), "");
    EXPECT_EQ(controls(w).hidden_browser.view(), nullptr);
    EXPECT_FALSE(controls(w).keyword_box.widget().get_can_focus() == false);
    EXPECT_FALSE(controls(w).hot_label.get_can_focus());
}

TEST_F(MainWindowTest, ResultListHasSixFixedColumnsGridLinesAndOneSelectedRow) {
    Gtk::TreeView& view = controls(window()).result_list.view();
    const std::pair<const char*, int> columns[] = {{"序号", 50},      {"名称", 200},     {"创建日期", 100},
                                                   {"文件大小", 100}, {"文件数量", 100}, {"磁力链", 313}};
    ASSERT_EQ(view.get_n_columns(), 6u);
    for (int i = 0; i < 6; ++i) {
        Gtk::TreeViewColumn* column = view.get_column(i);
        EXPECT_EQ(column->get_title(), columns[i].first);
        // The last column also takes the pixels the list's border leaves over.
        if (i < 5) {
            EXPECT_EQ(column->get_width(), columns[i].second) << columns[i].first;
        } else {
            EXPECT_GE(column->get_width(), columns[i].second);
            EXPECT_LE(column->get_width(), columns[i].second + 4);
        }
        EXPECT_FALSE(column->get_reorderable());
        EXPECT_EQ(column->get_sort_column_id(), -1);  // a header click never sorts
    }
    EXPECT_EQ(view.get_grid_lines(), Gtk::TREE_VIEW_GRID_LINES_BOTH);
    EXPECT_EQ(view.get_selection()->get_mode(), Gtk::SELECTION_SINGLE);
    EXPECT_EQ(controls(window()).result_list.row_count(), 0);
}

TEST_F(MainWindowTest, OnlyTheFirstClickEmptiesTheKeywordBox) {
    MainWindow& w = window();
    // The hot-search worker fills the box first; the first click then clears the popular keyword.
    ASSERT_TRUE(pump_until([&] { return controls(w).keyword_box.text().str() == "debian"; }));
    EXPECT_EQ(w.keyword_cleared_flag, 0);
    click_at(controls(w).keyword_box.widget(), 20, 14);
    EXPECT_EQ(controls(w).keyword_box.text().str(), "");
    EXPECT_EQ(w.keyword_cleared_flag, 1);
    controls(w).keyword_box.set_text("自己输入的");
    click_at(controls(w).keyword_box.widget(), 40, 14);
    click_at(controls(w).keyword_box.widget(), 60, 14);
    EXPECT_EQ(controls(w).keyword_box.text().str(), "自己输入的");
}

TEST_F(MainWindowTest, EscapeClosesTheWindowAndCutsTheWorkersOff) {
    MainWindow& w = window();
    // While an input method composes in the keyword box, Esc is its own: it ends the composition and the
    // window stays. (GTK's built-in method composes a character by its code after Ctrl+Shift+U.)
    // The entry itself for its layout, which shows the text being composed before the box has it.
    auto& entry = dynamic_cast<Gtk::Entry&>(controls(w).keyword_box.widget());
    g_object_set(entry.gobj(), "im-module", "gtk-im-context-simple", nullptr);
    entry.grab_focus();
    const auto composing = [&] { return entry.get_layout()->get_text() != controls(w).keyword_box.text().str(); };
    type_key(w, "ctrl+shift+u");
    ASSERT_TRUE(pump_until(composing, 5s));
    type_key(w, "Escape");
    EXPECT_TRUE(pump_until([&] { return !composing(); }, 5s));
    pump_for(300ms);
    ASSERT_TRUE(w.get_visible());
    // Nothing composing: Esc closes the window.
    type_key(w, "Escape");
    EXPECT_TRUE(pump_until([&] { return !w.get_visible(); }, 5s));
    EXPECT_TRUE(window_->context().ui.closed());
    EXPECT_EQ(window_->context().search_window, nullptr);
    EXPECT_EQ(window_->context().startup_window, nullptr);
}

// The program does not link the browser engine: the hidden browser's module comes in at the first page,
// and a page there that opens a window gets the popup window.
TEST_F(MainWindowTest, HiddenBrowserLoadsItsModuleAtTheFirstPageAndOpensPopups) {
#if defined(__SANITIZE_ADDRESS__)
    // The test itself passes, but LeakSanitizer's exit-time scan crashes (its tracer takes a segmentation
    // fault) once WebKit came in through dlopen. The popup code runs under the sanitizers in its own tests.
    GTEST_SKIP() << "the leak check cannot scan a process that loaded the browser module";
#endif
    MainWindow& w = window();
    const auto popups = [&w] {
        std::vector<Gtk::Window*> found;
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
            if (window != &w && window->get_visible() && dynamic_cast<Gtk::OffscreenWindow*>(window) == nullptr &&
                dynamic_cast<Gtk::Dialog*>(window) == nullptr) {
                found.push_back(window);
            }
        }
        return found;
    };
    ASSERT_TRUE(popups().empty());
    ASSERT_TRUE(controls(w).hidden_browser.load("data:text/html,<script>window.open('about:blank')</script>"));
    EXPECT_NE(controls(w).hidden_browser.view(), nullptr);
    ASSERT_TRUE(pump_until([&] { return popups().size() == 1; }));
    popups().front()->hide();
    EXPECT_TRUE(pump_until([&] { return popups().empty(); }));
}

TEST_F(MainWindowTest, LinksOpenTheirAddressesTheHomeLinkTwice) {
    MainWindow& w = window();
    const std::string base = site_->base();
    struct Case {
        Hyperlink& link;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {controls(w).home_link, {base + "/maker/", base + "/maker/"}},
        {controls(w).shop_link, {base + "/maker/"}},
        {controls(w).update_link, {base + "/soft/update.html"}},
        {controls(w).subscription_link, {base + "/maker/subscribe.html"}},
    };
    for (const auto& c : cases) {
        forget_opened_addresses();
        EXPECT_EQ(c.link.label().colour(), link_colour);
        click_at(c.link, c.link.get_allocated_width() / 2, 12);
        ASSERT_TRUE(pump_until([&] { return opened_addresses().size() >= c.opened.size(); })) << c.link.address();
        pump_for(300ms);  // a further, unwanted opening would show up here
        EXPECT_EQ(opened_addresses(), c.opened);
        EXPECT_EQ(c.link.label().colour(), link_hover_colour);  // the pointer is still over it
    }
    click_at(controls(w).version_label, 10, 10);  // the pointer leaves the last link
    EXPECT_EQ(controls(w).subscription_link.label().colour(), link_visited_colour);
    EXPECT_EQ(controls(w).home_link.label().colour(), link_visited_colour);
}

// Window code called from a worker races with the toolkit, and the damage shows on some timings only. With the
// thread checks built in, such a call stops the program at once and names the function; the same calls on the
// window thread, and a worker's update through the dispatcher, go through.
TEST_F(MainWindowTest, AWindowFunctionCalledFromAWorkerStopsTheProgram) {
    if (!thread_checks_built_in) {
        GTEST_SKIP() << "this build has no thread checks (configure with -DLUNVEK_THREAD_CHECKS=ON)";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MainWindow& w = window();
    ASSERT_TRUE(pump_until([] { return running_workers() == 0; }, 20s));  // the start-up workers wrote theirs
    const struct {
        const char* name;
        std::function<void()> call;
        const char* function;
        std::function<bool()> done;  // what the call did on the window thread
    } cases[] = {
        {"a search's update", [&] { w.show_status("状态", rgb(0, 0, 255)); }, "MainWindow::show_status",
         [&] { return controls(w).status_label.get_text() == "状态"; }},
        {"a start-up worker's update", [&] { w.set_keyword("关键词"); }, "MainWindow::set_keyword",
         [&] { return controls(w).keyword_box.text().str() == "关键词"; }},
        {"a handler", [&] { handle_keyword_box_click(w); }, "handle_keyword_box_click",
         [&] { return controls(w).keyword_box.text().empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                std::thread worker(c.call);
                worker.join();
            },
            std::string(c.function) + ".*\\(.*app/window/main_window.*\\.cpp:[0-9]+\\) must run on the window thread");
        c.call();
        EXPECT_TRUE(c.done());
    }
    ASSERT_TRUE(start_worker([context = w.context()] {
        post_to_window(context, &AppContext::search_window,
                       [](SearchWindow& window) { window.show_status("经由窗口线程", rgb(0, 0, 255)); });
    }));
    EXPECT_TRUE(pump_until([&] { return controls(w).status_label.get_text() == "经由窗口线程"; }));
}

// The icon is set, and the start-up workers started, from an idle once the first frame is drawn. A window
// that goes before then must take its draw handler and that idle with it: the loop turning on afterwards
// would run them on a freed window.
TEST(MainWindowLifetime, TheIconComesOnceIdleAndAWindowGoneFirstLeavesNothingPending) {
    ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
    TestSite site;
    {
        WindowUnderTest kept(settings_for(site.base()));
        EXPECT_TRUE(pump_until([&] { return static_cast<bool>(kept->get_icon()); }));
    }
    for (int round = 0; round < 3; ++round) {
        auto context = std::make_shared<AppContext>(settings_for(site.base()));
        auto window = std::make_unique<MainWindow>(context);
        window->show();
        ASSERT_TRUE(window->get_mapped());  // a top-level window maps inside show(): its first frame is pending
        EXPECT_FALSE(window->get_icon());
        EXPECT_EQ(running_workers(), 0) << "start-up workers started before the first frame was drawn";
        window.reset();
        pump_for(100ms);
        EXPECT_TRUE(pump_until([] { return running_workers() == 0; }, 20s));
    }
}

}  // namespace
}  // namespace lunvek::testing
