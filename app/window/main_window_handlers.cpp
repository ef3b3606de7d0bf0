#include "app/window/main_window_handlers.h"

#include <tuple>

#include "app/dispatch/window_thread.h"
#include "app/dispatch/worker_threads.h"
#include "app/widgets/desktop_open.h"
#include "app/window/main_window.h"
#include "app/workers/hot_search_worker.h"
#include "app/workers/search_worker.h"
#include "app/workers/version_check_worker.h"

namespace lunvek {

void handle_main_window_created(MainWindow& window) {
    expect_window_thread();
    window.unmaximize();
    window.deiconify();
    window.keyword_cleared_flag = 0;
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
    if (window.keyword_cleared_flag == 0) {
        window.set_keyword("");
    }
    window.keyword_cleared_flag = 1;
}

void handle_search_click(MainWindow& window) {
    expect_window_thread();
    if (window.keyword().empty()) {
        window.show_modal_message(empty_keyword_text, search_box_caption);
        return;
    }
    // A search of its own, its done flag at 0; the earlier search stops once this one runs. Without a thread
    // nothing has changed: the click just does nothing.
    auto run = std::make_shared<SearchRun>();
    if (start_search(window.context(), run)) {
        window.replace_search(std::move(run));
    }
}

void handle_home_link_click(MainWindow& window) {
    expect_window_thread();
    open_with_desktop(window.context()->settings.home_url);
}

}  // namespace lunvek
