// One search of the main window: created by the window when the search button starts it, shared with the
// search's worker and animation threads. Two searches never share a flag: a later search stops an earlier one,
// whose threads then ask for nothing more and whose updates no longer reach the window.
#pragma once

#include <atomic>
#include <memory>

#include "app/context/app_context.h"

namespace lunvek {

class SearchRun {
  public:
    // 1 once the list is complete: the busy animation ends at its next cycle. A search that found nothing
    // leaves it at 0, and its animation runs its course.
    std::atomic<int> search_done_flag{0};

    // Window thread: a later search took this one's place. Idempotent.
    void stop() { stopped_ = true; }
    // Any thread. Read on the window thread before each update of this search is applied, so an update posted
    // before stop() but run after it is dropped.
    [[nodiscard]] bool stopped() const { return stopped_; }

  private:
    std::atomic<bool> stopped_{false};
};

// Runs `update` with the search window on the window thread, as post_to_window does, unless `run` was
// stopped by then. Any thread.
template <typename Update>
void post_to_search_window(const std::shared_ptr<AppContext>& context, const std::shared_ptr<SearchRun>& run,
                           Update update) {
    post_to_window(context, &AppContext::search_window,
                   [run, update = std::move(update)](SearchWindow& window) mutable {
                       if (!run->stopped()) {
                           update(window);
                       }
                   });
}

}  // namespace lunvek
