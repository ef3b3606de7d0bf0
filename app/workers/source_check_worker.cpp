#include "app/workers/source_check_worker.h"

#include "app/dispatch/window_thread.h"
#include "app/dispatch/worker_threads.h"

namespace lunvek {

namespace {

std::string failure_text(const char* request, const TorznabOutcome& outcome) {
    std::string text = std::string(request) + " failed: " + outcome.word();
    if (!outcome.error_detail.empty()) {
        text += " (" + outcome.error_detail + ")";
    }
    return text;
}

}  // namespace

Utf8 source_check_text(const TorznabCheck& check) {
    if (check.caps.status != TorznabStatus::ok) {
        return Utf8::from_utf8(failure_text("Capabilities request", check.caps));
    }
    if (check.search.status != TorznabStatus::ok) {
        return Utf8::from_utf8(failure_text("Search", check.search));
    }
    Utf8 text = Utf8::from_utf8(std::to_string(check.search.rows) + (check.search.rows == 1 ? " result" : " results") +
                                " for \"" + source_check_keyword + "\"");
    if (!check.first_title.empty()) {
        text += "; first: " + to_display(check.first_title);
    }
    return text;
}

bool start_source_check(std::shared_ptr<AppContext> context, TorznabIndexer source, int check_id) {
    return start_worker([context = std::move(context), source = std::move(source), check_id] {
        expect_worker_thread();
        const TorznabCheck check = check_torznab(source, source_check_keyword, context->ui.closed_flag());
        post_to_window(context, &AppContext::sources_window,
                       [check_id, text = source_check_text(check)](SourcesWindow& window) {
                           window.show_check_result(check_id, text);
                       });
    });
}

}  // namespace lunvek
