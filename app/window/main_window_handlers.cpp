#include "app/window/main_window_handlers.h"

#include <tuple>

#include "app/dispatch/window_thread.h"
#include "app/dispatch/worker_threads.h"
#include "app/widgets/desktop_open.h"
#include "app/window/main_window.h"
#include "app/workers/globals.h"
#include "app/workers/hot_search_worker.h"
#include "app/workers/search_worker.h"
#include "app/workers/version_check_worker.h"

namespace lunvek {

inline constexpr const char* own_version = "20150117";

void handle_main_window_created(MainWindow& window) {
    expect_window_thread();
    window.unmaximize();
    window.deiconify();
    search_done_flag = 0;
    keyword_cleared_flag = 0;
    current_version.set(own_version);
}

void handle_main_window_drawn(MainWindow& window) {
    expect_window_thread();
    const std::shared_ptr<AppContext>& context = window.context();
    // Both are extras: without a thread the hot keywords stay as they are and no update is offered.
    std::ignore = start_worker([context] { hot_search_worker(context); });
    std::ignore = start_worker([context] { version_check_worker(context); });
}

void handle_keyword_box_click(MainWindow& window) {
    expect_window_thread();
    if (keyword_cleared_flag == 0) {
        window.set_keyword("");
    }
    keyword_cleared_flag = 1;
}

void handle_search_click(MainWindow& window) {
    expect_window_thread();
    search_done_flag = 0;
    if (window.keyword().empty()) {
        window.show_modal_message(empty_keyword_text, search_box_caption);
        return;
    }
    // Without a thread nothing has changed yet: the click just does nothing.
    std::ignore = start_search(window.context());
}

void handle_home_link_click(MainWindow& window) {
    expect_window_thread();
    open_with_desktop(window.context()->settings.home_url);
}

}  // namespace lunvek
