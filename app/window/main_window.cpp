#include "app/window/main_window.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>

#include "app/dispatch/diagnostics.h"
#include "app/dispatch/window_thread.h"
#include "app/window/icon.h"
#include "app/window/main_window_handlers.h"
#include "app/window/result_actions.h"
#include "app/workers/link_worker.h"

namespace lunvek {

namespace {

// The window's default font and a compact title bar, so that the controls' rows fit the 664-pixel frame
// the way they fit a classic one; entries and buttons lose the theme's minimum heights for the same reason.
// The list is black on white except for its selected row while it has the focus, which the theme marks.
constexpr const char* window_css = R"css(
.lunvek-main { font-family: "Noto Sans CJK SC", sans-serif; font-size: 12px; }
.lunvek-main headerbar { min-height: 0; padding: 0 4px; }
.lunvek-main headerbar .title { font-size: 13px; font-weight: bold; }
.lunvek-main headerbar button { min-height: 0; min-width: 0; padding: 2px; margin: 2px 0; }
.lunvek-main entry { min-height: 0; padding-top: 0; padding-bottom: 0; color: black; background-color: white; }
.lunvek-main button { min-height: 0; padding-top: 0; padding-bottom: 0; }
.lunvek-main treeview:not(:selected), .lunvek-main treeview:selected:not(:focus) {
    color: black; background-color: white;
}
)css";

void install_window_css() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(window_css);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Where a control sits inside the client area, in pixels.
struct Place {
    int left, top, width, height;
};

}  // namespace

MainWindow::Controls::Controls(const AppSettings& settings, std::function<void(const std::string&)> no_magnet_handler,
                               Glib::RefPtr<Gtk::Application> application)
    : hot_title_label("今日热门搜索："),
      usage_label(
          "1.请在上方搜素框中输入你想要搜素的内容，在搜素结果上“双击”即可自动启动迅雷下载，“右击”则可以将下载"
          "地址复制到剪贴板上"),
      shop_link("2.欢迎访问【Pelmora网】，每日九块九包邮，天天特价！点击此处进入→→", settings.home_url),
      home_link("", settings.home_url),
      update_link("3.如果搜索不到结果，请点击这里更新版本", settings.update_base + "/soft/update.html"),
      subscription_link("如果想要获得更多影视资源，请点击这里订阅我的影视栏目", settings.subscribe_url),
      version_label("当前版本为 V2.0 更新日期：20150117"),
      html_viewer(std::move(no_magnet_handler)),
      hidden_browser(std::move(application)) {}

MainWindow::MainWindow(std::shared_ptr<AppContext> context, Glib::RefPtr<Gtk::Application> application)
    : context_(std::move(context)),
      // The desktop may report a missing handler later, from xdg-open's exit: by then the window may be gone,
      // and a closed dispatcher says so.
      controls_(
          context_->settings,
          [this, weak = std::weak_ptr<AppContext>(context_)](const std::string& link) {
              if (auto alive = weak.lock(); alive && !alive->ui.closed()) {
                  handle_magnet_without_handler(*this, link);
              }
          },
          std::move(application)) {
    expect_window_thread();
    context_->search_window = this;
    context_->startup_window = this;
    install_window_css();
    get_style_context()->add_class("lunvek-main");

    // A client-side title bar is the one way to drop the maximise button under every window manager.
    controls_.title_bar.set_title(window_caption);
    controls_.title_bar.set_show_close_button(true);
    controls_.title_bar.set_decoration_layout(":minimize,close");
    set_titlebar(controls_.title_bar);
    set_title(window_caption);
    // A client-side title bar is not part of the default size: the frame as a whole is 920 x 664.
    int title_minimum = 0, title_natural = 0;
    controls_.title_bar.show();
    controls_.title_bar.get_preferred_height(title_minimum, title_natural);
    set_default_size(window_width, window_height - title_natural);
    set_position(Gtk::WIN_POS_CENTER);
    set_resizable(true);
    // What the first frame does not show waits until it is drawn: the start-up workers, then the icon. The
    // idle may still be pending when the window goes (closed or destroyed right after showing): the
    // destructor disconnects it, and the member-function slot is tracked by the window as well.
    first_draw_ = signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
            first_draw_.disconnect();
            trace_startup_step("first frame drawn");
            first_frame_idle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &MainWindow::after_first_frame));
            return false;
        },
        true);

    place_controls();
    connect_handlers();
    add(controls_.layout);
    show_all_children();
    controls_.spare_edit_box.hide();
    handle_main_window_created(*this);
}

MainWindow::~MainWindow() {
    first_draw_.disconnect();
    first_frame_idle_.disconnect();
    retire();
}

bool MainWindow::after_first_frame() {
    handle_main_window_drawn(*this);
    trace_startup_step("start-up workers started");
    if (auto icon = application_icon()) {
        set_icon(icon);
    }
    trace_startup_step("icon set");
    return false;  // once
}

void MainWindow::place_controls() {
    controls_.keyword_box.set_alignment(0.5);
    controls_.keyword_box.set_has_frame(true);
    controls_.search_button.set_label("搜索一下");

    controls_.hot_title_label.set_font(yahei_family, 12);
    controls_.hot_title_label.set_xalign(0.0);
    controls_.hot_label.set_font(yahei_family, 12);
    controls_.status_label.set_font(yahei_family, 14, Pango::WEIGHT_BOLD);
    controls_.usage_label.set_xalign(0.0);
    controls_.version_label.set_xalign(0.0);
    for (Hyperlink* link : {&controls_.shop_link, &controls_.update_link, &controls_.subscription_link}) {
        link->label().set_font(song_family, 12);
    }
    controls_.home_link.label().set_font(song_family, 16);
    controls_.spare_edit_box.set_no_show_all(true);

    auto put = [this](Gtk::Widget& widget, Place place) {
        widget.set_size_request(place.width, place.height);
        controls_.layout.put(widget, place.left, place.top);
    };
    put(controls_.keyword_box.widget(), {123, 35, 560, 28});
    put(controls_.search_button, {689, 34, 95, 30});
    put(controls_.hot_title_label, {129, 72, 80, 24});
    put(controls_.hot_label, {224, 72, 456, 24});
    put(controls_.status_label, {179, 102, 549, 24});
    put(controls_.result_list, {21, 130, 867, 414});
    put(controls_.usage_label, {21, 545, 864, 24});
    put(controls_.shop_link, {16, 576, 411, 24});
    put(controls_.home_link, {430, 574, 192, 24});
    put(controls_.update_link, {6, 605, 256, 24});
    put(controls_.subscription_link, {272, 605, 360, 24});
    put(controls_.version_label, {656, 605, 224, 24});
    put(controls_.spare_edit_box, {48, 24, 24, 24});
}

void MainWindow::connect_handlers() {
    controls_.keyword_box.widget().signal_button_press_event().connect(
        [this](GdkEventButton* event) {
            if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
                handle_keyword_box_click(*this);
            }
            return false;  // the box then handles the click as usual
        },
        false);
    controls_.search_button.signal_clicked().connect([this] { handle_search_click(*this); });
    controls_.home_link.signal_left_press().connect([this] { handle_home_link_click(*this); });
    controls_.result_list.view().signal_button_press_event().connect(
        sigc::mem_fun(*this, &MainWindow::on_result_button_press), false);
}

bool MainWindow::on_result_button_press(GdkEventButton* event) {
    Gtk::TreeView& view = controls_.result_list.view();
    if (event->window != view.get_bin_window()->gobj()) {
        return false;
    }
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0, cell_y = 0;
    bool on_row =
        view.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, cell_x, cell_y);
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
        if (!use_download_link(LinkUse::open)) {
            handle_result_double_click(controls_.result_list, controls_.html_viewer);
        }
        return false;
    }
    if (event->type != GDK_BUTTON_PRESS) {
        return false;
    }
    if (event->button == 3) {
        // The row under the pointer is the one the user means: it is selected first, so the link copied is
        // its own. Below the rows there is no link, and the clipboard keeps what it holds.
        // As a press on a row does: the list takes the focus and its cursor goes to the row (which selects it),
        // so the row the link came from shows selected.
        view.grab_focus();
        if (on_row) {
            view.set_cursor(path);
        } else {
            controls_.result_list.select_row(-1);
        }
        if (on_row && !use_download_link(LinkUse::copy)) {
            handle_result_right_click(controls_.result_list);
        }
        return true;
    }
    if (!on_row) {
        controls_.result_list.select_row(-1);  // a click below the rows leaves no row selected
    }
    return false;
}

Utf8 MainWindow::keyword() const {
    expect_window_thread();
    return controls_.keyword_box.text();
}

bool MainWindow::use_download_link(LinkUse use) {
    const ResultList& list = controls_.result_list;
    const int row = list.selected_row();
    if (row < 0 || !list.cell(row, magnet_column).empty()) {
        return false;
    }
    std::string link = list.cell(row, download_link_column).str();
    if (link.empty()) {
        return false;
    }
    if (auto asked = link_fetches_.find(link); asked != link_fetches_.end()) {
        if (asked->second) {
            show_modal_message(*asked->second);
        }
        return true;
    }
    if (start_link_fetch(context_, link, use)) {
        link_fetches_.emplace(std::move(link), std::nullopt);
    }
    return true;
}

void MainWindow::show_link_magnet(const std::string& link, const LinkMagnet& result, LinkUse use) {
    expect_window_thread();
    auto asked = link_fetches_.find(link);
    if (asked == link_fetches_.end() || asked->second) {
        return;  // the list it was asked for is gone: a new search's rows are no answer to that click
    }
    if (result.magnet.empty()) {
        asked->second = link_failure_message(result);
        show_modal_message(*asked->second);
        return;
    }
    link_fetches_.erase(asked);
    // Every row with that link gets the magnet: an indexer may list one torrent twice.
    const Utf8 magnet = Utf8::from_utf8(result.magnet);
    controls_.result_list.set_cells_where(download_link_column, Utf8::from_utf8(link), magnet_column, magnet);
    if (use == LinkUse::open) {
        controls_.html_viewer.set_address(result.magnet);
    } else {
        put_on_clipboard(magnet);
    }
}

void MainWindow::start_listing(int source_count) {
    expect_window_thread();
    link_fetches_.clear();
    controls_.result_list.clear();
    controls_.result_list.show_extra_columns(source_count > 1, false);
}

void MainWindow::append_results(const std::vector<SourceRow>& rows, const std::vector<Utf8>& source_names) {
    expect_window_thread();
    ResultList& list = controls_.result_list;
    for (const SourceRow& source_row : rows) {
        const ResultRow& row = source_row.row;
        Utf8 seeders;
        if (source_row.seeders) {
            seeders = Utf8::from_utf8(std::to_string(*source_row.seeders));
            if (!list.seeders_column_shown()) {
                list.show_extra_columns(list.source_column_shown(), true);
            }
        }
        const std::size_t source = static_cast<std::size_t>(source_row.source);
        // A definition's rows are UTF-8 already: through code page 936 they would lose every script it lacks.
        const auto shown = [&](const Text& text) { return source_row.utf8 ? Utf8::from_utf8(text) : to_display(text); };
        list.append({to_display(number_to_text(list.row_count() + 1)), shown(row.name), shown(row.created),
                     shown(row.size), shown(row.file_count), shown(row.link)},
                    source < source_names.size() ? source_names[source] : Utf8(), seeders,
                    Utf8::from_utf8(source_row.download_link));
    }
}

void MainWindow::show_status_details(const Utf8& details) {
    expect_window_thread();
    controls_.status_label.set_tooltip_text(details.str());
    controls_.status_label.set_has_tooltip(!details.empty());
}

void MainWindow::show_status(const Utf8& text, int colour) {
    expect_window_thread();
    controls_.status_label.set_text(text);
    controls_.status_label.set_colour(colour);
    if (controls_.status_label.get_has_tooltip()) {
        show_status_details({});
    }
}

void MainWindow::replace_search(std::shared_ptr<SearchRun> run) {
    expect_window_thread();
    if (search_) {
        search_->stop();
    }
    search_ = std::move(run);
}

void MainWindow::show_message(const Utf8& text, const Utf8& caption, std::function<void()> closed) {
    expect_window_thread();
    message_boxes_.show(text, caption, false, std::move(closed));
}

void MainWindow::show_hot_searches(const Utf8& text) {
    expect_window_thread();
    controls_.hot_label.set_text(text);
}

void MainWindow::set_keyword(const Utf8& keyword) {
    expect_window_thread();
    controls_.keyword_box.set_text(keyword);
}

void MainWindow::show_modal_message(const Utf8& text, const Utf8& caption) {
    expect_window_thread();
    if (context_->ui.closed()) {
        return;  // the window is gone for everyone
    }
    message_boxes_.show(text, caption, true);
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
    // The focused control sees the key first: an input method composing in the keyword box takes Esc to
    // cancel the composition, and that must not close the window.
    if (Gtk::Window::on_key_press_event(event)) {
        return true;
    }
    if (event->keyval == GDK_KEY_Escape) {
        close();  // a close request, as from the title bar
        return true;
    }
    return false;
}

void MainWindow::on_hide() {
    Gtk::Window::on_hide();
    retire();
}

void MainWindow::retire() {
    if (context_->search_window != this) {
        return;
    }
    context_->search_window = nullptr;
    context_->startup_window = nullptr;
    context_->ui.close();
    message_boxes_.clear();
}

}  // namespace lunvek
