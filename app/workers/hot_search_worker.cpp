#include "app/workers/hot_search_worker.h"

#include "app/dispatch/window_thread.h"
#include "app/display/utf8.h"
#include "net/http_request.h"
#include "search/builtin_page.h"
#include "search/hot_keywords.h"

namespace lunvek {

namespace {

constexpr int shown_keywords = 5;

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker's own reference keeps the context alive
void hot_search_worker(std::shared_ptr<AppContext> context) {
    expect_worker_thread();
    const TextArray keywords = hot_keywords_of(page_text(http_request(context->settings.search_base)));
    if (keywords.size() < shown_keywords) {
        post_to_window(context, &AppContext::startup_window,
                       [](StartupWindow& window) { window.show_hot_searches(no_hot_searches_text); });
        return;
    }
    Text shown = keywords[0];
    for (int k = 2; k <= shown_keywords; ++k) {
        shown += " " + keywords[k - 1];
    }
    post_to_window(context, &AppContext::startup_window,
                   [shown = to_display(shown), first = to_display(keywords[0])](StartupWindow& window) {
                       window.show_hot_searches(shown);
                       window.set_keyword(first);
                   });
}

}  // namespace lunvek
