#include "app/workers/link_worker.h"

#include "app/dispatch/window_thread.h"
#include "app/dispatch/worker_threads.h"
#include "search/download_link.h"

namespace lunvek {

bool start_link_fetch(std::shared_ptr<AppContext> context, std::string link, LinkUse use) {
    return start_worker([context = std::move(context), link = std::move(link), use] {
        expect_worker_thread();
        // No cancel: the fetch is bounded by its own time limit, and a window gone by then drops the outcome.
        LinkMagnet result = magnet_from_download_link(link);
        post_to_window(context, &AppContext::search_window,
                       [link, result = std::move(result), use](SearchWindow& window) {
                           window.show_link_magnet(link, result, use);
                       });
    });
}

}  // namespace lunvek
