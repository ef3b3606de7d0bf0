#include "app/window/result_actions.h"

#include <gtkmm/clipboard.h>

#include "app/dispatch/window_thread.h"
#include "app/window/main_window.h"

namespace lunvek {

namespace {

Utf8 selected_link(const ResultList& list) {
    return list.cell(list.selected_row(), magnet_column);
}

}  // namespace

Utf8 link_failure_message(const LinkMagnet& result) {
    return Utf8(no_link_magnet_text) + Utf8::from_utf8(link_failure_text(result));
}

void handle_result_double_click(const ResultList& list, HtmlViewer& viewer) {
    expect_window_thread();
    if (list.row_count() == 0) {
        return;
    }
    viewer.set_address(selected_link(list).str());
}

void handle_result_right_click(const ResultList& list) {
    expect_window_thread();
    if (list.row_count() == 0) {
        return;
    }
    put_on_clipboard(selected_link(list));
}

void handle_magnet_without_handler(MainWindow& window, const std::string& link) {
    expect_window_thread();
    put_on_clipboard(Utf8::from_utf8(link));
    window.show_modal_message(no_magnet_handler_text);
}

void put_on_clipboard(const Utf8& text) {
    expect_window_thread();
    Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(text.str());
    Gtk::Clipboard::get(GDK_SELECTION_PRIMARY)->set_text(text.str());
}

}  // namespace lunvek
