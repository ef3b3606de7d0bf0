// Driving a real main window inside the test process: the toolkit, the event loop, real X input through
// xdotool, message boxes and the desktop handler that the tests register for magnet and web addresses.
#pragma once

#include <gtkmm/messagedialog.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context/app_context.h"
#include "app/window/main_window.h"
#include "app/window/main_window_probe.h"
#include "tests/app/main_loop.h"

namespace lunvek::testing {

using namespace std::chrono_literals;

// The private folder of this test run (also TMPDIR, XDG_DATA_HOME and XDG_CONFIG_HOME live under it).
const std::string& test_folder();
// Prepares the folder and registers the recording handler; called by main() before anything else. A test
// program started by another (a death test's child) takes its parent's folder, and leaves it to the parent
// to remove.
void prepare_test_desktop();
void remove_test_desktop();

// Every address the registered handler received, in order.
std::vector<std::string> opened_addresses();
void forget_opened_addresses();

// Starts the toolkit once. False when there is no display (the test then fails with a clear message).
bool toolkit_ready();

// Visible message boxes, oldest first.
std::vector<Gtk::MessageDialog*> visible_message_boxes();
std::string message_text(Gtk::MessageDialog& box);
// The theme icon the box shows beside its text; "" when it shows none.
std::string message_icon(Gtk::MessageDialog& box);

// Runs a program while the loop keeps turning (it may need us, as xclip does), returns its stdout.
std::string run_pumping(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 10s);

// Real pointer input at a point of `widget` (widget coordinates), through the X server.
void click_at(Gtk::Widget& widget, int x, int y, int button = 1, int repeat = 1);
// A key typed with the pointer over `window`, so it has the keyboard focus.
void type_key(Gtk::Window& window, const std::string& key);

// The window's controls, to look at and to drive as a person would.
// The done flag of the search the window started last; -1 before its first search.
inline int search_done_flag(const MainWindow& window) {
    const SearchRun* search = MainWindowProbe::search(window);
    return search == nullptr ? -1 : search->search_done_flag.load();
}

inline MainWindow::Controls& controls(MainWindow& window) {
    return MainWindowProbe::controls(window);
}

// Where a row's cell sits in the list view, in the view's widget coordinates.
void row_point(MainWindow& window, int row, int& x, int& y);
// The colour the X server shows at a point of `widget` (widget coordinates), as 0xRRGGBB: what the user sees
// there, whatever the widget believes it drew.
unsigned screen_colour(Gtk::Widget& widget, int x, int y);

AppSettings settings_for(const std::string& base);

// One main window on the test's loop, as the program builds it. The destructor closes it and waits for
// its workers, so no test leaves a thread behind.
class WindowUnderTest {
  public:
    explicit WindowUnderTest(const AppSettings& settings);
    ~WindowUnderTest();
    MainWindow& operator*() { return *window_; }
    MainWindow* operator->() { return window_.get(); }
    AppContext& context() { return *context_; }
    void close();

  private:
    std::shared_ptr<AppContext> context_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace lunvek::testing
