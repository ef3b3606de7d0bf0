// The main window: its controls at their fixed places, and the named operations the workers reach it by
// (SearchWindow, StartupWindow). Everything here runs on the window thread.
#pragma once

#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/context/app_context.h"
#include "app/context/search_run.h"
#include "app/context/search_window.h"
#include "app/context/startup_window.h"
#include "app/widgets/html_viewer.h"
#include "app/widgets/hyperlink.h"
#include "app/widgets/keyword_box.h"
#include "app/widgets/message_box.h"
#include "app/widgets/result_list.h"
#include "app/widgets/text_label.h"
#include "app/window/hidden_browser_handle.h"

namespace lunvek {

inline constexpr const char* window_caption = "Lunvek V2.0";
inline constexpr int window_width = 920;
inline constexpr int window_height = 664;

class MainWindow : public Gtk::Window, public SearchWindow, public StartupWindow {
  public:
    // The window's controls. Only the window's own code touches them (tests look through MainWindowProbe).
    struct Controls {
        Controls(const AppSettings& settings, std::function<void(const std::string&)> no_magnet_handler,
                 Glib::RefPtr<Gtk::Application> application);

        Gtk::HeaderBar title_bar;
        Gtk::Fixed layout;
        KeywordBox keyword_box;
        Gtk::Button search_button;
        TextLabel hot_title_label;
        TextLabel hot_label;
        TextLabel status_label;
        ResultList result_list;
        TextLabel usage_label;
        Hyperlink shop_link;
        Hyperlink home_link;
        Hyperlink update_link;
        Hyperlink subscription_link;
        TextLabel version_label;
        HtmlViewer html_viewer;
        HiddenBrowserHandle hidden_browser;  // loads the browser only when something loads a page into it
        Gtk::TextView spare_edit_box;
    };

    // Builds the window, lets the workers of `context` reach it and runs handle_main_window_created; the two
    // start-up workers start once the first frame is drawn. Popup windows are added to `application`, which then runs
    // until the last of our windows is gone.
    explicit MainWindow(std::shared_ptr<AppContext> context, Glib::RefPtr<Gtk::Application> application = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const std::shared_ptr<AppContext>& context() const { return context_; }

    // SearchWindow
    [[nodiscard]] Utf8 keyword() const override;
    void show_status(const Utf8& text, int colour) override;
    void start_listing(int source_count) override;
    void append_results(const std::vector<SourceRow>& rows, const std::vector<Utf8>& source_names) override;
    void show_status_details(const Utf8& details) override;
    void show_message(const Utf8& text, const Utf8& caption, std::function<void()> closed) override;
    void show_link_magnet(const std::string& link, const LinkMagnet& result, LinkUse use) override;

    // StartupWindow
    void show_hot_searches(const Utf8& text) override;
    void set_keyword(const Utf8& keyword) override;

    // For the window's own handlers: a box modal for our windows; returns at once.
    void show_modal_message(const Utf8& text, const Utf8& caption = default_caption);
    // For the search button's handler: `run` is the window's search now, and the one before it stops.
    void replace_search(std::shared_ptr<SearchRun> run);

    // 1 after the first click into the keyword box: only that click empties it.
    int keyword_cleared_flag = 0;

  protected:
    bool on_key_press_event(GdkEventKey* event) override;
    void on_hide() override;

  private:
    friend class MainWindowProbe;

    void place_controls();
    void connect_handlers();
    bool on_result_button_press(GdkEventButton* event);
    // The selected row has no magnet but a download link: its magnet is fetched (once) and then used as
    // `use` says, and the click does nothing else. False for any other row.
    bool use_download_link(LinkUse use);
    // Once, from an idle after the first frame: starts the start-up workers and sets the icon.
    bool after_first_frame();
    // The window is gone for the workers: their pending and later updates are dropped.
    void retire();

    std::shared_ptr<AppContext> context_;
    std::shared_ptr<SearchRun> search_;  // the search started last; null before the first
    Controls controls_;
    MessageBoxes message_boxes_;
    // The download links of the listed rows that a click sent for: absent while being fetched, the message
    // once one gave no magnet. A second click waits for the first or repeats its message; it never fetches
    // again. A new list forgets them.
    std::map<std::string, std::optional<Utf8>> link_fetches_;
    sigc::connection first_draw_;        // until the first frame is drawn
    sigc::connection first_frame_idle_;  // then pending until the loop is idle
};

}  // namespace lunvek
